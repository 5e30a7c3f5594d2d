#include "custom_games/records.h"

#include "base/json_mapping.h"
#include "server_link.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::custom_games {

namespace {

using json::MapError;
using Object = boost::json::object;

template <class T>
using Read = std::expected<T, MapError>;

MapError missing_member() { return MapError{"clé manquante", {}}; }

MapError unexpected_value(std::string_view found, std::string_view expected) {
  return MapError{fmt::format("valeur inattendue \"{}\" (attendu : {})", found, expected), {}};
}

Read<const Object*> as_object(const Json& value) {
  if (!value.is_object()) return std::unexpected(json::kind_mismatch("objet", value));
  return &value.get_object();
}

// A member read with the built-in mapping; `required` refuses a missing member, a null counts as
// a value (so a wrong kind) unless T is optional.
template <class T>
json::Status read_member(const Object& object, std::string_view key, T& out, bool required) {
  const Json* value = object.if_contains(key);
  if (value == nullptr) {
    if (required) return std::unexpected(missing_member().in_key(key));
    return {};
  }
  auto status = from_json_value(json::MapTag{}, *value, out);
  if (!status) status.error().in_key(key);
  return status;
}

json::Status read_enum_text(const Object& object, std::string_view key, bool required, auto&& choose) {
  const Json* value = object.if_contains(key);
  if (value == nullptr) {
    if (required) return std::unexpected(missing_member().in_key(key));
    return {};
  }
  if (!value->is_string()) return std::unexpected(json::kind_mismatch("texte", *value).in_key(key));
  auto status = choose(std::string_view(value->get_string()));
  if (!status) status.error().in_key(key);
  return status;
}

Read<ActionKind> read_kind(const Json& value) {
  auto object = as_object(value);
  if (!object) return std::unexpected(object.error());
  const Object& o = **object;
  std::string type;
  if (auto s = read_member(o, "type", type, true); !s) return std::unexpected(s.error());
  if (type == "key") {
    KeyAction key;
    if (auto s = read_member(o, "binding", key.binding, true); !s) return std::unexpected(s.error());
    if (auto s = read_member(o, "hold_ms", key.hold_ms, false); !s) return std::unexpected(s.error());
    return key;
  }
  if (type == "webhook") {
    WebhookAction hook;
    auto method = read_enum_text(o, "method", true, [&](std::string_view text) -> json::Status {
      if (text == "GET") {
        hook.method = WebhookMethod::get;
      } else if (text == "POST") {
        hook.method = WebhookMethod::post;
      } else {
        return std::unexpected(unexpected_value(text, "\"GET\" ou \"POST\""));
      }
      return {};
    });
    if (!method) return std::unexpected(method.error());
    if (auto s = read_member(o, "url", hook.url, true); !s) return std::unexpected(s.error());
    if (auto s = read_member(o, "body", hook.body, false); !s) return std::unexpected(s.error());
    return hook;
  }
  if (type == "rcon") {
    RconAction rcon;
    if (auto s = read_member(o, "commands", rcon.commands, true); !s) return std::unexpected(s.error());
    if (auto s = read_member(o, "delay_ms", rcon.delay_ms, false); !s) return std::unexpected(s.error());
    return rcon;
  }
  return std::unexpected(unexpected_value(type, "\"key\", \"webhook\" ou \"rcon\"").in_key("type"));
}

Read<CustomAction> read_action(const Json& value) {
  auto object = as_object(value);
  if (!object) return std::unexpected(object.error());
  const Object& o = **object;
  CustomAction action;
  if (auto s = read_member(o, "id", action.id, false); !s) return std::unexpected(s.error());
  if (auto s = read_member(o, "name", action.name, true); !s) return std::unexpected(s.error());
  const Json* kind = o.if_contains("kind");
  if (kind == nullptr) return std::unexpected(missing_member().in_key("kind"));
  auto read = read_kind(*kind);
  if (!read) return std::unexpected(read.error().in_key("kind"));
  action.kind = std::move(*read);
  return action;
}

Read<RconSettings> read_rcon(const Json& value) {
  auto object = as_object(value);
  if (!object) return std::unexpected(object.error());
  const Object& o = **object;
  RconSettings rcon;
  auto method = read_enum_text(o, "method", false, [&](std::string_view text) -> json::Status {
    if (text == "rcon") {
      rcon.method = ConnectionMethod::rcon;
    } else if (text == "servertap") {
      rcon.method = ConnectionMethod::servertap;
    } else {
      return std::unexpected(unexpected_value(text, "\"rcon\" ou \"servertap\""));
    }
    return {};
  });
  if (!method) return std::unexpected(method.error());
  if (auto s = read_member(o, "host", rcon.host, true); !s) return std::unexpected(s.error());
  if (auto s = read_member(o, "port", rcon.port, true); !s) return std::unexpected(s.error());
  if (auto s = read_member(o, "password", rcon.password, false); !s) return std::unexpected(s.error());
  return rcon;
}

Read<CustomGame> read_game(const Json& value) {
  auto object = as_object(value);
  if (!object) return std::unexpected(object.error());
  const Object& o = **object;
  CustomGame game;
  if (auto s = read_member(o, "id", game.id, true); !s) return std::unexpected(s.error());
  if (auto s = read_member(o, "name", game.name, true); !s) return std::unexpected(s.error());
  if (auto s = read_member(o, "exe", game.exe, false); !s) return std::unexpected(s.error());
  if (const Json* actions = o.if_contains("actions")) {
    if (!actions->is_array()) return std::unexpected(json::kind_mismatch("liste", *actions).in_key("actions"));
    std::size_t index = 0;
    for (const Json& item : actions->get_array()) {
      auto action = read_action(item);
      if (!action) return std::unexpected(action.error().in_index(index).in_key("actions"));
      game.actions.push_back(std::move(*action));
      ++index;
    }
  }
  if (const Json* rcon = o.if_contains("rcon"); rcon != nullptr && !rcon->is_null()) {
    auto settings = read_rcon(*rcon);
    if (!settings) return std::unexpected(settings.error().in_key("rcon"));
    game.rcon = std::move(*settings);
  }
  if (auto s = read_member(o, "imported", game.imported, false); !s) return std::unexpected(s.error());
  return game;
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

std::string_view name_of(WebhookMethod method) noexcept { return method == WebhookMethod::post ? "POST" : "GET"; }

std::expected<CustomGame, std::string> read_custom_game(const Json& value) {
  auto game = read_game(value);
  if (!game) return std::unexpected(game.error().to_string());
  return std::move(*game);
}

Json custom_action_json(const CustomAction& action) {
  Object kind;
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, KeyAction>) {
          kind["type"] = "key";
          kind["binding"] = k.binding;
          kind["hold_ms"] = k.hold_ms;
        } else if constexpr (std::is_same_v<K, WebhookAction>) {
          kind["type"] = "webhook";
          kind["method"] = name_of(k.method);
          kind["url"] = k.url;
          kind["body"] = optional_text(k.body);
        } else {
          kind["type"] = "rcon";
          boost::json::array commands;
          for (const auto& command : k.commands) commands.emplace_back(command);
          kind["commands"] = std::move(commands);
          kind["delay_ms"] = k.delay_ms;
        }
      },
      action.kind);
  Object out;
  out["id"] = action.id;
  out["name"] = action.name;
  out["kind"] = std::move(kind);
  return out;
}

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
