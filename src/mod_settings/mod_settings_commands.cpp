#include "mod_settings/mod_settings_commands.h"

#include "async/spawn_blocking.h"
#include "base/text.h"
#include "catalog/render.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "mod_settings/replies.h"
#include "mod_settings/setting_values.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace trovalen::mod_settings {

namespace {

namespace asio = boost::asio;
using catalog::GameCatalog;
using catalog::SettingDef;
using catalog::SettingsFormat;
using commands::CommandError;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A copy of the game's entry: the built-in one first, else the registered one.
GameCatalog find_entry(const ModSettingsCommandDeps& deps, const std::string& game) {
  auto entry = catalog::find_catalog(*deps.builtin, *deps.catalogs, game);
  if (!entry) throw CommandError(fmt::format("Jeu inconnu : « {} ».", text_excerpt(game)));
  return std::move(*entry);
}

void require_settings(const GameCatalog& entry) {
  if (!has_settings(entry)) throw CommandError(fmt::format("{} n'a pas de réglages.", entry.label));
}

Json parse_answer(std::string_view body) {
  boost::system::error_code ec;
  Json value = boost::json::parse(body, ec);
  return ec ? Json(nullptr) : value;
}

template <class T>
T or_fail(std::expected<T, std::string> result) {
  if (!result) throw CommandError(std::move(result.error()));
  return std::move(*result);
}

asio::awaitable<Json> read_settings(ModSettingsCommandDeps deps, asio::any_io_executor pool, std::string game) {
  GameCatalog entry = find_entry(deps, game);
  require_settings(entry);
  const catalog::SettingsDef& def = *entry.settings;

  // One request per distinct read path, in the order the settings first name it.
  std::vector<std::string> paths;
  for (const auto& setting : def.items) {
    if (!is_readable(def, setting)) continue;
    const std::string& path = *effective_read_path(def, setting);
    if (std::ranges::find(paths, path) == paths.end()) paths.push_back(path);
  }

  std::map<std::string, Json> values;
  for (const std::string& path : paths) {
    ModResult answer = co_await send_mod_request(entry, "GET", path, std::nullopt, pool, deps.limits);
    if (!answer) throw CommandError(std::move(answer.error()));
    Json parsed = parse_answer(answer->body);
    if (auto refusal = read_refusal(parsed)) throw CommandError(explain_mod_refusal(*refusal));
    if (answer->status < 200 || answer->status > 299) {
      throw CommandError(fmt::format("Le mod a répondu {}.", answer->status));
    }
    for (auto& [key, value] : extract_read_values(def, path, parsed)) values.insert_or_assign(key, std::move(value));
  }

  RememberedValues remembered = deps.store->remembered_for(game);
  boost::json::array remembered_keys;
  for (const auto& setting : def.items) {
    if (setting.kind == catalog::SettingKind::button || is_readable(def, setting)) continue;
    auto kept = remembered.find(setting.key);
    // A value that no longer fits the setting (a choice removed, a bound moved) is left out.
    if (kept == remembered.end() || !check_setting_value(setting, kept->second)) continue;
    values.insert_or_assign(setting.key, kept->second);
    remembered_keys.emplace_back(setting.key);
  }

  boost::json::object view;
  boost::json::object& value_object = view["values"].emplace_object();
  for (auto& [key, value] : values) value_object[key] = std::move(value);
  view["remembered"] = std::move(remembered_keys);
  co_return view;
}

asio::awaitable<WriteVerdict> write_rcon(const ModSettingsCommandDeps& deps, const GameCatalog& entry,
                                         const std::optional<std::filesystem::path>& folder, std::string command) {
  if (!entry.endpoint || !entry.endpoint->password_file || !entry.endpoint->port) {
    co_return std::unexpected(std::string("Serveur RCON non configuré."));
  }
  if (!folder || !deps.rcon_exchange) {
    co_return std::unexpected(std::string("Dossier du serveur introuvable : installe le mod."));
  }
  auto reply =
      co_await deps.rcon_exchange(*folder, *entry.endpoint->password_file, *entry.endpoint->port, std::move(command));
  if (!reply) {
    if (reply.error().kind == RconExchangeFailure::Kind::unreachable) {
      co_return std::unexpected(std::string(kStartTheGame));
    }
    co_return std::unexpected(std::move(reply.error().message));
  }
  co_return interpret_rcon_reply(*reply);
}

asio::awaitable<Json> write_setting(ModSettingsCommandDeps deps, asio::any_io_executor pool, std::string game,
                                    std::string key, Json value) {
  GameCatalog entry = find_entry(deps, game);
  std::optional<std::filesystem::path> folder;
  if (entry.transport == catalog::GameTransport::rcon && deps.find_install_folder) {
    auto detect = [find = deps.find_install_folder, game] { return find(game); };
    folder = co_await async::spawn_blocking(pool, std::move(detect));
  }
  require_settings(entry);
  const catalog::SettingsDef& def = *entry.settings;

  auto found = std::ranges::find(def.items, key, &SettingDef::key);
  if (found == def.items.end()) throw CommandError(fmt::format("Réglage inconnu : « {} ».", text_excerpt(key)));
  const SettingDef& setting = *found;
  auto route = write_route(def, setting);
  if (!route) throw CommandError("Réglage sans route d'écriture.");
  // No setting takes null: without this, a button would send it as a press.
  if (value.is_null()) throw CommandError(fmt::format("« {} » : il manque la valeur du réglage.", setting.label));
  std::string text = or_fail(check_setting_value(setting, value));
  Json json_value = setting_json_value(setting, value, text);
  const std::string& wire = wire_name(setting);

  WriteVerdict verdict;
  if (def.format == SettingsFormat::rcon) {
    or_fail(check_template_value(setting, text));
    std::string command = replace_all(replace_all(*route, "{key}", wire), "{value}", text);
    verdict = co_await write_rcon(deps, entry, folder, std::move(command));
  } else {
    std::string method = "GET";
    std::string path;
    std::optional<Json> body;
    switch (def.format) {
      case SettingsFormat::query:
        path = *route + "?" + catalog::encode_url_component(wire) + "=" + catalog::encode_url_component(text);
        break;
      case SettingsFormat::path:
        or_fail(check_template_value(setting, text));
        path = replace_all(replace_all(*route, "{key}", catalog::encode_url_component(wire)), "{value}",
                           catalog::encode_url_component(text));
        break;
      default: {
        auto chosen = setting.method ? setting.method : def.method;
        method = chosen ? std::string(catalog::name_of(*chosen)) : std::string("POST");
        path = *route;
        Json body_template = def.body ? *def.body : Json(boost::json::object{{"{key}", "{value}"}});
        body = fill_body_template(body_template, wire, json_value);
        break;
      }
    }
    ModResult answer = co_await send_mod_request(entry, method, path, std::move(body), pool, deps.limits);
    if (!answer) throw CommandError(std::move(answer.error()));
    verdict = interpret_write_answer(answer->status, answer->body);
  }
  std::string confirmation = or_fail(std::move(verdict));

  if (setting.kind != catalog::SettingKind::button) {
    // The game has the value; if the file cannot keep it the streamer must know it will be
    // forgotten at the next start, rather than read that it was saved.
    if (auto kept = deps.store->remember(entry.game, setting.key, std::move(json_value)); !kept) {
      throw CommandError(
          fmt::format("{} Mais la valeur n'a pas pu être enregistrée ({}) : elle sera oubliée au "
                      "prochain démarrage.",
                      confirmation, kept.error()));
    }
  }
  co_return Json(confirmation);
}

}  // namespace

void register_mod_settings_commands(commands::CommandTable& table, ModSettingsCommandDeps deps) {
  table.add("mod_settings_get", [deps](commands::CommandContext& ctx, const boost::json::object& args) {
    return read_settings(deps, ctx.blocking, commands::arg<std::string>(args, "game"));
  });
  table.add("mod_settings_set", [deps](commands::CommandContext& ctx, const boost::json::object& args) {
    return write_setting(deps, ctx.blocking, commands::arg<std::string>(args, "game"),
                         commands::arg<std::string>(args, "key"), commands::arg<Json>(args, "value"));
  });
}

}  // namespace trovalen::mod_settings
