#include "mods/mods_commands.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/picked_folders.h"
#include "mods/launch.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <exception>

namespace trovalen::mods {
namespace {

constexpr auto mods_log = logging::logger<"trovalen_app::mods">;

// The latest versions refreshed in the background when they are stale; the list never waits.
void refresh_versions_if_stale(const ModsCommandDeps& deps) {
  if (!deps.server || !deps.server->client || !deps.mods->begin_versions_refresh(std::chrono::seconds(1800))) return;
  boost::asio::post(deps.mods->blocking(), [mods = deps.mods, server = deps.server] {
    if (auto fetched = fetch_mod_versions(*server, mods.get()); !fetched) {
      mods_log().info("versions des mods non lues : {}", fetched.error());
    }
    mods->end_versions_refresh();
  });
}

boost::asio::awaitable<commands::Json> run_list_mods(ModsCommandDeps deps) {
  refresh_versions_if_stale(deps);
  ReachabilityLookup reachability;
  if (deps.reachability) {
    reachability = [slot = deps.reachability](const std::string& game) {
      return slot->call(game).value_or(std::nullopt);
    };
  }
  auto listing = list_mods(deps.mods, deps.last_dispatches, std::move(reachability));
  std::string failure;
  try {
    co_return co_await std::move(listing);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  mods_log().error("list_mods failed: {}", failure);
  throw commands::CommandError(with_full_stop("État des mods indisponible : " + failure));
}

boost::asio::awaitable<commands::Json> stop_server_command(std::shared_ptr<ModsState> mods, std::string game,
                                                           RconStop rcon) {
  LaunchResult result = co_await stop_started_server(std::move(mods), std::move(game), std::move(rcon));
  if (!result) throw commands::CommandError(result.error());
  co_return commands::Json(*result);
}

boost::asio::awaitable<commands::Json> launch_game_command(std::shared_ptr<ModsState> mods, std::string game) {
  auto launch = [mods, game] { return launch_game(*mods, game); };
  const LaunchResult result = co_await async::spawn_blocking(mods->blocking(), std::move(launch));
  boost::json::object answer;
  answer["message"] = result ? *result : result.error();
  answer["refused"] = !result.has_value();
  co_return answer;
}

// Runs a blocking launch or stop on the pool; its failure text is the command's error.
boost::asio::awaitable<commands::Json> run_blocking(std::shared_ptr<ModsState> mods,
                                                    std::function<LaunchResult()> work) {
  LaunchResult result = co_await async::spawn_blocking(mods->blocking(), std::move(work));
  if (!result) throw commands::CommandError(result.error());
  co_return commands::Json(*result);
}

// The folder a page sends is taken only when this window's folder dialog returned it: a page may
// not make the application use, and later launch from, any folder it names.
boost::asio::awaitable<commands::Json> set_game_folder_command(ModsCommandDeps deps,
                                                               std::shared_ptr<const commands::PickedFolders> picked,
                                                               std::string window, std::string game,
                                                               std::optional<std::string> folder) {
  if (const auto cleaned = folder ? clean_folder_text(*folder) : std::nullopt;
      cleaned && !(picked && picked->contains(window, *cleaned))) {
    throw commands::CommandError("Dossier non choisi dans la fenêtre de sélection : « " +
                                 text_excerpt(*cleaned, kPathExcerptChars) + " ».");
  }
  auto work = [deps, game, folder] { return apply_game_folder(deps.settings.get(), *deps.mods, game, folder); };
  std::string failure;
  try {
    const auto done = co_await async::spawn_blocking(deps.mods->blocking(), std::move(work));
    if (done) co_return nullptr;
    failure = done.error();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  throw commands::CommandError(failure);
}

}  // namespace

std::expected<void, std::string> set_mod_force_send(ModsState& mods, SettingsStore* settings, const std::string& game,
                                                    bool on) {
  if (!mods.find_game(game)) return std::unexpected("Mod inconnu : « " + text_excerpt(game) + " ».");
  if (settings) {
    auto saved = settings->update([&](AppSettings& next) {
      std::erase(next.force_send, game);
      if (on) next.force_send.push_back(game);
      std::sort(next.force_send.begin(), next.force_send.end());
    });
    if (!saved) return std::unexpected(std::move(saved.error()));
  }
  return mods.set_force_send(game, on);
}

void register_mods_commands(commands::CommandTable& table, ModsCommandDeps deps) {
  table.add("list_mods", [deps](commands::CommandContext&, const boost::json::object&) { return run_list_mods(deps); });
  table.add(
      "set_mod_force_send",
      [deps](commands::CommandContext&, const boost::json::object& args) -> boost::asio::awaitable<commands::Json> {
        const auto game = commands::arg<std::string>(args, "game");
        const auto on = commands::arg<bool>(args, "on");
        auto done = set_mod_force_send(*deps.mods, deps.settings.get(), game, on);
        if (!done) throw commands::CommandError(done.error());
        co_return nullptr;
      });
  table.mark_named_path("set_game_folder", commands::NamedPathUse::picked_folder);
  table.add("set_game_folder", [deps](commands::CommandContext& ctx, const boost::json::object& args) {
    return set_game_folder_command(deps, ctx.picked_folders, ctx.window, commands::arg<std::string>(args, "game"),
                                   commands::opt_arg<std::string>(args, "folder"));
  });
  const auto blocking_command = [&table, mods = deps.mods](std::string name, auto work) {
    table.add(std::move(name), [mods, work](commands::CommandContext&, const boost::json::object& args) {
      std::function<LaunchResult()> job = [mods, work, game = commands::arg<std::string>(args, "game")] {
        return work(*mods, game);
      };
      return run_blocking(mods, std::move(job));
    });
  };
  // A game that cannot start is not a failure of the command: the page shows the reason.
  table.add("launch_mod_game", [mods = deps.mods](commands::CommandContext&, const boost::json::object& args) {
    return launch_game_command(mods, commands::arg<std::string>(args, "game"));
  });
  blocking_command("launch_own_game",
                   [](ModsState& mods, const std::string& game) { return start_own_game(mods, game); });
  blocking_command("launch_mod_companion", [](ModsState& mods, const std::string& game) {
    auto result = launch_companion(mods, game, false);
    if (result) desktop::arm_companion_watch(mods.companion_watch(), game);
    return result;
  });
  blocking_command("stop_mod_companion",
                   [](ModsState& mods, const std::string& game) { return stop_companion(mods, game); });
  table.add("stop_mod_server",
            [mods = deps.mods, rcon = deps.rcon_stop](commands::CommandContext&, const boost::json::object& args) {
              return stop_server_command(mods, commands::arg<std::string>(args, "game"), rcon);
            });
}

}  // namespace trovalen::mods
