#include "custom_games/records.h"

#include "base/json_mapping.h"
#include "server_link/server_link.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::custom_games {

namespace {

using json::MapError;
using json::Presence;
using Object = boost::json::object;

MapError unexpected_value(std::string_view found, std::string_view expected) {
  return MapError{fmt::format("valeur inattendue \"{}\" (attendu : {})", found, expected), {}};
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

constexpr std::string_view kKeyRequired[] = {"binding"};
constexpr std::string_view kWebhookRequired[] = {"method", "url"};
constexpr std::string_view kRconRequired[] = {"commands"};
constexpr std::string_view kActionRequired[] = {"name", "kind"};
constexpr std::string_view kGameRequired[] = {"id", "name"};

}  // namespace

json::RecordForm json_record_form(json::MapTag, const KeyAction*) { return {kKeyRequired, {}}; }
json::RecordForm json_record_form(json::MapTag, const WebhookAction*) { return {kWebhookRequired, {}}; }
json::RecordForm json_record_form(json::MapTag, const RconAction*) { return {kRconRequired, {}}; }
json::RecordForm json_record_form(json::MapTag, const CustomAction*) { return {kActionRequired, {}}; }
json::RecordForm json_record_form(json::MapTag, const CustomGame*) { return {kGameRequired, {}}; }

Json to_json_value(json::MapTag, WebhookMethod method) { return Json(name_of(method)); }

json::Status from_json_value(json::MapTag, const Json& value, WebhookMethod& out) {
  if (!value.is_string()) return std::unexpected(json::kind_mismatch("un texte", value));
  const std::string_view text = value.get_string();
  if (text == "GET") {
    out = WebhookMethod::get;
  } else if (text == "POST") {
    out = WebhookMethod::post;
  } else {
    return std::unexpected(unexpected_value(text, "\"GET\" ou \"POST\""));
  }
  return {};
}

Json to_json_value(json::MapTag, const ActionKind& kind) {
  return std::visit(
      [](const auto& record) {
        using K = std::decay_t<decltype(record)>;
        const std::string_view type = std::is_same_v<K, KeyAction>       ? "key"
                                      : std::is_same_v<K, WebhookAction> ? "webhook"
                                                                         : "rcon";
        return json::to_tagged_json("type", type, record);
      },
      kind);
}

json::Status from_json_value(json::MapTag tag, const Json& value, ActionKind& out) {
  auto type = json::read_tag(tag, value, "type");
  if (!type) return std::unexpected(std::move(type.error()));
  const auto read = [&]<class K>(K record) -> json::Status {
    json::Status status = json::read_value(tag, value, record);
    if (status) out = std::move(record);
    return status;
  };
  if (*type == "key") return read(KeyAction{});
  if (*type == "webhook") return read(WebhookAction{});
  if (*type == "rcon") return read(RconAction{});
  return std::unexpected(unexpected_value(*type, "\"key\", \"webhook\" ou \"rcon\"").in_key("type"));
}

json::Status from_json_value(json::MapTag tag, const Json& value, RconSettings& out) {
  if (!value.is_object()) return std::unexpected(json::kind_mismatch("un objet", value));
  const Object& object = value.get_object();
  RconSettings rcon;
  if (const Json* method = object.if_contains("method")) {
    if (!method->is_string()) return std::unexpected(json::kind_mismatch("un texte", *method).in_key("method"));
    const std::string_view text = method->get_string();
    if (text == "rcon") {
      rcon.method = ConnectionMethod::rcon;
    } else if (text == "servertap") {
      rcon.method = ConnectionMethod::servertap;
    } else {
      return std::unexpected(unexpected_value(text, "\"rcon\" ou \"servertap\"").in_key("method"));
    }
  }
  json::Status status = json::read_member(tag, object, "host", rcon.host, Presence::required);
  if (status) status = json::read_member(tag, object, "port", rcon.port, Presence::required);
  if (status) status = json::read_member(tag, object, "password", rcon.password);
  if (status) out = std::move(rcon);
  return status;
}

std::string_view name_of(WebhookMethod method) noexcept { return method == WebhookMethod::post ? "POST" : "GET"; }

std::expected<CustomGame, std::string> read_custom_game(const Json& value) {
  return json::from_json<CustomGame>(value);
}

Json custom_action_json(const CustomAction& action) { return json::to_json(action); }

Json custom_game_store_json(const CustomGame& game) {
  Object out;
  out["id"] = game.id;
  out["name"] = game.name;
  out["exe"] = optional_text(game.exe);
  if (game.rcon) {
    Object rcon;
    rcon["method"] = method_name(game.rcon->method);
    rcon["host"] = game.rcon->host;
    rcon["port"] = game.rcon->port;
    out["rcon"] = std::move(rcon);
  }
  boost::json::array actions;
  for (const auto& action : game.actions) actions.push_back(custom_action_json(action));
  out["actions"] = std::move(actions);
  if (game.imported) out["imported"] = true;
  return out;
}

std::optional<std::string> rcon_problem(const RconSettings& settings) {
  const auto problem = [](std::string_view reason) {
    return std::optional(fmt::format("RCON non configuré pour ce jeu ({})", reason));
  };
  if (!check_server_address(settings.method, settings.host)) return problem("adresse invalide");
  if (settings.port == 0) return problem("port invalide");
  const bool has_secret = settings.password && !settings.password->empty();
  if (settings.method == ConnectionMethod::servertap) {
    if (has_secret && !check_secret(settings.method, settings.password)) return problem("clé ServerTap invalide");
  } else if (!has_secret) {
    return problem("mot de passe manquant");
  }
  return std::nullopt;
}

CustomGameSummary custom_game_summary(const CustomGame& game) {
  CustomGameSummary summary{game.id, game.name, game.exe, std::nullopt, game.actions};
  if (game.rcon) {
    RconSummary rcon;
    rcon.method = game.rcon->method;
    rcon.host = game.rcon->host;
    rcon.port = game.rcon->port;
    rcon.password_set = game.rcon->password && !game.rcon->password->empty();
    rcon.problem = rcon_problem(*game.rcon);
    rcon.configured = !rcon.problem;
    summary.rcon = std::move(rcon);
  }
  return summary;
}

std::vector<CustomGameSummary> custom_game_summaries(const std::vector<CustomGame>& games) {
  std::vector<CustomGameSummary> out;
  out.reserve(games.size());
  for (const auto& game : games) out.push_back(custom_game_summary(game));
  return out;
}

Json summary_json(const CustomGameSummary& summary) {
  Object out;
  out["id"] = summary.id;
  out["name"] = summary.name;
  out["exe"] = optional_text(summary.exe);
  if (summary.rcon) {
    Object rcon;
    rcon["method"] = method_name(summary.rcon->method);
    rcon["host"] = summary.rcon->host;
    rcon["port"] = summary.rcon->port;
    rcon["password_set"] = summary.rcon->password_set;
    rcon["configured"] = summary.rcon->configured;
    rcon["problem"] = optional_text(summary.rcon->problem);
    out["rcon"] = std::move(rcon);
  } else {
    out["rcon"] = nullptr;
  }
  boost::json::array actions;
  for (const auto& action : summary.actions) actions.push_back(custom_action_json(action));
  out["actions"] = std::move(actions);
  return out;
}

Json summaries_json(const std::vector<CustomGameSummary>& summaries) {
  boost::json::array out;
  for (const auto& summary : summaries) out.push_back(summary_json(summary));
  return out;
}

CustomGame without_rcon(CustomGame game) {
  game.rcon.reset();
  return game;
}

bool keeps_import_mark(const CustomGame& previous, const CustomGame& edited) {
  if (!previous.imported) return false;
  const auto had = [&](const std::string& url) {
    return std::any_of(previous.actions.begin(), previous.actions.end(), [&](const CustomAction& action) {
      const auto* hook = std::get_if<WebhookAction>(&action.kind);
      return hook != nullptr && hook->url == url;
    });
  };
  return std::all_of(edited.actions.begin(), edited.actions.end(), [&](const CustomAction& action) {
    const auto* hook = std::get_if<WebhookAction>(&action.kind);
    return hook == nullptr || had(hook->url);
  });
}

}  // namespace trovalen::custom_games
