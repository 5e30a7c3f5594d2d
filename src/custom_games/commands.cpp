#include "custom_games/commands.h"

#include "base/json_mapping.h"
#include "base/text.h"
#include "bridges/rcon_client.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "custom_games/checks.h"
#include "custom_games/store.h"
#include "custom_games/transport.h"
#include "orchestrator/dispatch.h"
#include "server_link/server_link.h"

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include <mutex>

namespace trovalen::custom_games {

namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::CommandError;
using Object = boost::json::object;

constexpr std::uint16_t kRconDefaultPort = 25575;
constexpr std::uint16_t kServerTapDefaultPort = 4567;
constexpr std::string_view kDefaultHost = "127.0.0.1";

// The checks and the store word their refusals as the start-up warnings repeat them, inside a
// sentence ("Nom du jeu vide"): a refusal is that text as a sentence of its own.
template <class T>
T or_fail(std::expected<T, std::string> result) {
  if (!result) throw CommandError(with_full_stop(std::move(result.error())));
  return std::move(*result);
}

CustomGame stored_game(const CustomGameStore& store, std::string_view id) {
  auto game = store.custom_game_by_id(id);
  if (!game) throw CommandError("Jeu personnalisé introuvable.");
  return std::move(*game);
}

Json list_games(const CustomGameStore& store) {
  return summaries_json(custom_game_summaries(store.custom_games_snapshot()));
}

Json create_game(CustomGameStore& store, const Object& args) {
  const auto name_arg = commands::arg<std::string>(args, "name");
  const auto exe_arg = commands::opt_arg<std::string>(args, "exe");
  std::lock_guard edit(store.change_lock());
  const auto taken = taken_game_ids(store);
  const std::string name = or_fail(check_name(name_arg, "du jeu"));
  const std::optional<std::string> exe = or_fail(check_exe_name(exe_arg));
  CustomGame game;
  game.name = name;
  game.exe = exe;
  or_fail(store.change_list(
      [&](const std::vector<CustomGame>& games) -> std::expected<std::vector<CustomGame>, std::string> {
        if (games.size() >= kMaxCustomGames) {
          return std::unexpected(fmt::format("Trop de jeux personnalisés ({} max)", kMaxCustomGames));
        }
        const std::string slug = unique_slug(name, 41, "jeu", [&](std::string_view candidate) {
          const std::string id = fmt::format("{}{}", kGameIdPrefix, candidate);
          return taken.contains(id) ||
                 std::any_of(games.begin(), games.end(), [&](const CustomGame& g) { return g.id == id; });
        });
        game.id = fmt::format("{}{}", kGameIdPrefix, slug);
        std::vector<CustomGame> next = games;
        next.push_back(game);
        return next;
      }));
  if (auto registered = register_custom_game_transport(store, game); !registered) {
    (void)remove_game_from_store(store, game.id);
    throw CommandError(registered.error());
  }
  notify_custom_games_changed(store);
  return summary_json(custom_game_summary(game));
}

Json update_game(CustomGameStore& store, const Object& args) {
  const Json* value = args.if_contains("game");
  if (value == nullptr) throw commands::ArgumentError::missing_key("game");
  auto read = json::read_json<CustomGame>(*value);
  if (!read) throw commands::ArgumentError("game", read.error());
  CustomGame given = std::move(*read);
  std::lock_guard edit(store.change_lock());
  const CustomGame previous = stored_game(store, given.id);
  // Connection settings and the password change only through their own two commands.
  given.rcon = previous.rcon;
  given.imported = keeps_import_mark(previous, given);
  const CustomGame stored = or_fail(update_custom_game(store, previous, given));
  return summary_json(custom_game_summary(stored));
}

Json delete_game(CustomGameStore& store, const Object& args) {
  const auto id = commands::arg<std::string>(args, "id");
  return summaries_json(custom_game_summaries(or_fail(remove_custom_game(store, id))));
}

std::uint16_t default_port(ConnectionMethod method) {
  return method == ConnectionMethod::servertap ? kServerTapDefaultPort : kRconDefaultPort;
}

Json set_rcon(CustomGameStore& store, const Object& args) {
  std::optional<ConnectionMethod> method;
  if (auto text = commands::opt_arg<std::string>(args, "method")) method = or_fail(parse_connection_method(*text));
  const auto game_id = commands::arg<std::string>(args, "gameId");
  const auto host = commands::arg<std::string>(args, "host");
  const auto port = commands::opt_arg<std::uint16_t>(args, "port");
  std::lock_guard edit(store.change_lock());
  const CustomGame previous = stored_game(store, game_id);
  CustomGame next = previous;
  if (trim_white_space(host).empty()) {
    next.rcon.reset();
  } else {
    RconSettings settings;
    settings.method = method ? *method : (previous.rcon ? previous.rcon->method : ConnectionMethod::rcon);
    settings.host = host;
    settings.port = port && *port != 0 ? *port : default_port(settings.method);
    // A change of method forgets the password: an RCON password is no ServerTap key.
    if (previous.rcon && previous.rcon->method == settings.method) settings.password = previous.rcon->password;
    next.rcon = or_fail(check_rcon_settings(settings));
  }
  const CustomGame stored = or_fail(update_custom_game(store, previous, next));
  return summary_json(custom_game_summary(stored));
}

Json set_rcon_password(CustomGameStore& store, const Object& args) {
  const auto game_id = commands::arg<std::string>(args, "gameId");
  const auto password = commands::opt_arg<std::string>(args, "password");
  std::lock_guard edit(store.change_lock());
  const CustomGame previous = stored_game(store, game_id);
  CustomGame next = previous;
  if (!previous.rcon) {
    if (!password || password->empty()) return summary_json(custom_game_summary(previous));
    next.rcon = RconSettings{ConnectionMethod::rcon, std::string(kDefaultHost), kRconDefaultPort, password};
  } else {
    next.rcon->password = password;
  }
  next.rcon = or_fail(check_rcon_settings(*next.rcon));
  std::set<std::string, std::less<>> cleared;
  if (!next.rcon->password) cleared.insert(previous.id);
  const CustomGame stored = or_fail(update_custom_game(store, previous, next, cleared));
  return summary_json(custom_game_summary(stored));
}

using Handler = Json (*)(CustomGameStore&, const Object&);

void add(commands::CommandTable& table, std::string name, const CustomGameCommandDeps& deps, Handler handler) {
  table.add(std::move(name),
            [store = deps.store, handler](CommandContext&, const Object& args) -> asio::awaitable<Json> {
              co_return handler(*store, args);
            });
}

Json test_result(bool ok, std::string_view id, DispatchStatus status, std::string_view message) {
  Object result;
  result["ok"] = ok;
  result["id"] = id;
  result["status"] = dispatch_status_text(status);
  result["message"] = message;
  return result;
}

constexpr std::uint64_t kTestDelayMaxMs = 10000;

asio::awaitable<Json> test_action(CustomGameCommandDeps deps, Object args) {
  const auto game_id = commands::arg<std::string>(args, "gameId");
  const auto action_id = commands::arg<std::string>(args, "actionId");
  const auto delay_ms = commands::opt_arg<std::uint64_t>(args, "delayMs").value_or(0);
  if (delay_ms > kTestDelayMaxMs) {
    co_return test_result(false, "", DispatchStatus::Rejected, "Délai trop long (10000 ms max)");
  }
  if (!deps.store->custom_game_by_id(game_id)) {
    co_return test_result(false, "", DispatchStatus::NotReady, "Jeu personnalisé introuvable");
  }
  if (delay_ms > 0) {
    const bool waited = co_await async::sleep_for(deps.app_token, std::chrono::milliseconds(delay_ms));
    if (!waited) {
      co_return test_result(false, "", DispatchStatus::Rejected, "action annulée (arrêt de l'application)");
    }
  }
  if (!deps.router) co_return test_result(false, "", DispatchStatus::NotReady, "Jeu personnalisé introuvable");
  const orchestrator::DispatchOutcome outcome =
      co_await orchestrator::dispatch_now(deps.router, game_id, action_id, Object(), "test", 1);
  co_return test_result(outcome.ok, outcome.dispatch_id, outcome.status, outcome.message);
}

constexpr std::size_t kTestCommandMaxChars = 1000;

asio::awaitable<Json> test_rcon(CustomGameCommandDeps deps, Object args) {
  const auto game_id = commands::arg<std::string>(args, "gameId");
  const auto typed = commands::opt_arg<std::string>(args, "command");
  std::string command(trim_white_space(typed.value_or("")));
  if (command.empty()) command = "status";
  if (has_control_char(command)) throw CommandError("La commande de test tient sur une seule ligne.");
  if (bridges::char_count(command) > kTestCommandMaxChars) throw CommandError("Commande de test trop longue.");
  const std::shared_ptr<CustomGameTransport> transport = deps.store->transport(game_id);
  if (!transport) throw CommandError("Jeu personnalisé introuvable.");
  const CustomGameLink link = or_fail(transport->link());
  auto answer = co_await link.sender->send(command);
  if (!answer) {
    // A server that did not answer pauses the link as a failed action would; a refusal is an answer.
    if (!answer.error().refused) link.backoff->trip();
    throw CommandError(answer.error().message);
  }
  link.backoff->clear();
  if (trim_white_space(*answer).empty()) co_return Json("Connexion réussie");
  co_return Json(*answer);
}

}  // namespace

void register_custom_game_commands(commands::CommandTable& table, CustomGameCommandDeps deps) {
  table.add("custom_games_list", [store = deps.store](CommandContext&, const Object&) -> asio::awaitable<Json> {
    co_return list_games(*store);
  });
  add(table, "custom_game_create", deps, &create_game);
  add(table, "custom_game_update", deps, &update_game);
  add(table, "custom_game_delete", deps, &delete_game);
  add(table, "custom_game_set_rcon", deps, &set_rcon);
  add(table, "custom_game_set_rcon_password", deps, &set_rcon_password);
  table.add("custom_game_test_action", [deps](CommandContext&, const Object& args) -> asio::awaitable<Json> {
    co_return co_await test_action(deps, args);
  });
  table.add("custom_game_test_rcon", [deps](CommandContext&, const Object& args) -> asio::awaitable<Json> {
    co_return co_await test_rcon(deps, args);
  });
}

}  // namespace trovalen::custom_games
