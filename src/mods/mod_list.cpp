#include "mods/mod_list.h"

#include "async/spawn_blocking.h"
#include "base/text.h"
#include "mods/mod_install.h"
#include "mods/steam.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <charconv>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
using boost::json::value;

value tri_state(RunCheck check) {
  switch (check) {
    case RunCheck::running: return true;
    case RunCheck::not_running: return false;
    case RunCheck::unknown: break;
  }
  return nullptr;
}

value optional_text(const std::optional<std::string>& text) { return text ? value(*text) : value(nullptr); }

// The Steam app id that applies to the game: the store id of the game for own games, else its own.
std::optional<std::uint32_t> applicable_steam_id(const catalog::GameCatalog& game) {
  return game.own_game ? game.game_steam_app_id : game.steam_app_id;
}

std::string_view runs_as(const catalog::GameCatalog& game) {
  if (game.transport == catalog::GameTransport::rcon) return "server";
  if (game.steam_app_id) return "game";
  if (game.game_process_names.empty()) return "app";
  return "game";
}

}  // namespace

std::optional<std::vector<std::uint64_t>> parse_mod_version(std::string_view text) {
  text = trim_white_space(text);
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  if (text.empty() || text.size() > 32) return std::nullopt;
  std::vector<std::uint64_t> parts;
  while (true) {
    const auto dot = text.find('.');
    const std::string_view piece = text.substr(0, dot);
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    parts.push_back(number);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

bool mod_update_available(std::string_view installed, std::string_view latest) {
  const auto have = parse_mod_version(installed);
  const auto want = parse_mod_version(latest);
  if (!have || !want) return false;
  const std::size_t length = std::max(have->size(), want->size());
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t a = i < have->size() ? (*have)[i] : 0;
    const std::uint64_t b = i < want->size() ? (*want)[i] : 0;
    if (a != b) return b > a;
  }
  return false;
}

boost::json::array collect_mod_list(ModsState& mods, const ProcessSnapshot& snapshot,
                                    const orchestrator::LastDispatches* last_dispatches) {
  const std::optional<std::string> busy = mods.busy_game();
  const auto games = mods.games();
  std::vector<fs::path> libraries;
  if (std::any_of(games.begin(), games.end(), [](const auto& game) { return applicable_steam_id(*game); })) {
    if (const auto steam = steam_install_path(mods.registry(), mods.steam_home_roots())) {
      libraries = steam_library_folders(*steam);
    }
  }
  const VerifiedBuilds builds = mods.verified_builds();
  boost::json::array list;
  for (const auto& entry : games) {
    const catalog::GameCatalog& game = *entry;
    const GameInstall install = mods.detect_game_install(game.game, true).value_or(GameInstall{});
    const std::optional<std::string> installed_version =
        install.installed && !game.own_game ? mods.remembered_mod_version(game.game) : std::nullopt;
    const std::optional<std::string> latest_version = game.own_game ? std::nullopt : mods.latest_mod_version(game.game);
    std::optional<std::uint64_t> build;
    if (const auto app = applicable_steam_id(game); app && !libraries.empty())
      build = steam_game_build(libraries, *app);
    const std::optional<fs::path> chosen = mods.chosen_game_folder(game.game);
    const bool companion_here = mods.started_here_alive(mods.companions_started(), game.game);

    boost::json::object record;
    record["id"] = game.game;
    record["label"] = game.label;
    record["transport"] = catalog::name_of(game.transport);
    record["installed"] = install.installed;
    record["install_dir"] = install.folder ? value(install.folder->string()) : value(nullptr);
    record["install_source"] = install.source ? value(name_of(*install.source)) : value(nullptr);
    record["game_running"] = tri_state(game_is_running(game, install.folder, snapshot));
    record["runs_as"] = runs_as(game);
    record["has_companion"] = game.companion_exe.has_value();
    record["companion_required"] = game.companion_required;
    record["companion_running"] =
        tri_state(!game.companion_exe ? RunCheck::unknown
                  : companion_here    ? RunCheck::running
                                      : companion_at_path_running(game, install.folder, snapshot));
    record["companion_started_here"] = companion_here;
    record["server_started_here"] = mods.started_here_alive(mods.servers_started(), game.game);
    record["can_launch"] = game.steam_app_id.has_value() || game.launch_relative_path.has_value() ||
                           (game.own_game && game.companion_exe.has_value());
    record["last_dispatch"] = orchestrator::last_dispatch_json(
        last_dispatches ? last_dispatches->find(game.game) : std::optional<orchestrator::LastDispatch>());
    record["reachable"] = nullptr;
    record["force_send"] = mods.force_send_enabled(game.game);
    record["own_game"] = game.own_game;
    record["chosen_dir"] = chosen ? value(chosen->string()) : value(nullptr);
    record["can_install"] = !game.own_game;
    // Uninstalling runs the uninstaller the mod registered (only a system with a registry has one).
    record["can_uninstall"] =
        !game.own_game && find_uninstall_command(mods.registry(), game, install.folder).has_value();
    record["install_busy"] = busy == game.game;
    record["installed_version"] = optional_text(installed_version);
    record["latest_version"] = optional_text(latest_version);
    record["update_available"] = !game.own_game && installed_version && latest_version &&
                                 mod_update_available(*installed_version, *latest_version);
    record["game_build"] = build ? value(*build) : value(nullptr);
    record["build_check"] =
        name_of(install.installed ? check_game_build(builds, game.game, build) : BuildCheck::unknown);
    list.push_back(std::move(record));
  }
  return list;
}

boost::asio::awaitable<boost::json::array> list_mods(std::shared_ptr<ModsState> mods,
                                                     std::shared_ptr<orchestrator::LastDispatches> last_dispatches,
                                                     ReachabilityLookup reachability) {
  const ProcessSnapshot snapshot =
      co_await mods->process_snapshot(std::chrono::milliseconds(0), mods->timings().running_check_wait);
  auto collect = [mods, snapshot, last_dispatches] { return collect_mod_list(*mods, snapshot, last_dispatches.get()); };
  boost::json::array list = co_await async::spawn_blocking(mods->blocking(), std::move(collect));
  for (auto& item : list) {
    auto& record = item.as_object();
    const std::optional<orchestrator::Reachability> seen =
        reachability ? reachability(std::string(record["id"].as_string())) : std::nullopt;
    if (!seen || *seen == orchestrator::Reachability::Unknown) continue;
    record["reachable"] = *seen == orchestrator::Reachability::Reachable;
  }
  co_return list;
}

}  // namespace trovalen::mods
