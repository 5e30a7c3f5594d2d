#include "game_packs/game_pack_commands.h"

#include "async/spawn_blocking.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "game_packs/manifest.h"
#include "game_packs/pack_ids.h"
#include "game_packs/uninstall.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

namespace trovalen::game_packs {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

namespace {

std::string label_or_throw(const GamePackCommandDeps& deps, std::string_view game) {
  auto label = game_pack_label(*deps.installer, deps.catalogs, game);
  if (!label) throw CommandError(label.error());
  return std::move(*label);
}

asio::awaitable<Json> check(const GamePackCommandDeps& deps, std::string game) {
  label_or_throw(deps, game);
  // A build that cannot fetch this pack answers its status, which says so, without asking.
  if (!deps.installer->pack_available(game)) co_return to_json(deps.installer->status_of(game));
  auto manifest = co_await fetch_pack_manifest(deps.installer, game);
  const GamePackPhase phase = deps.installer->status_of(game).phase;
  const bool settled = !is_busy(phase);
  deps.installer->publish_status(game, [&](GamePackStatus& s) {
    if (manifest) {
      s.latest_version = manifest->version;
      if (settled) s.error.reset();
    } else if (settled) {
      s.error = manifest.error();
    }
  });
  if (!manifest) throw CommandError(manifest.error());
  co_return to_json(deps.installer->status_of(game));
}

asio::awaitable<Json> install(const GamePackCommandDeps& deps, std::string game, bool during_live) {
  const std::string label = label_or_throw(deps, game);
  // The background-removal model is a pack the check knows, but no game: its own command installs
  // it, with its model file as the check path and no game folder to record.
  if (game == kCutoutPackId) throw CommandError(fmt::format("{} : {}.", label, kCutoutPackInstallElsewhere));
  const auto entry = deps.catalogs.entry(game);
  if (!entry || !entry->own_game || !entry->install_check_path) {
    throw CommandError(fmt::format("{} : jeu inconnu.", label));
  }
  const auto before = deps.installer->status_of(game).installed_version;
  InstallRequest request{game, *entry->install_check_path, deps.game_running, during_live};
  auto folder = co_await install_game_pack(deps.installer, std::move(request));
  if (!folder) throw CommandError(folder.error());
  if (auto set_folder = deps.hooks->set_game_folder.get()) {
    auto work = [set_folder, game, path = *folder] { return (*set_folder)(game, path); };
    auto recorded = co_await async::spawn_blocking(deps.installer->blocking_pool(), std::move(work));
    if (!recorded) throw CommandError(recorded.error());
  }
  const auto after = deps.installer->status_of(game).installed_version;
  if (!after) co_return Json(fmt::format("{} installé.", label));
  if (!before) co_return Json(fmt::format("{} installé (version {}) : « Lancer le jeu » est prêt.", label, *after));
  if (*before == *after) co_return Json(fmt::format("{} est déjà à jour (version {}).", label, *after));
  co_return Json(fmt::format("{} mis à jour (version {}).", label, *after));
}

}  // namespace

void register_game_pack_commands(commands::CommandTable& table, GamePackCommandDeps deps) {
  auto shared = std::make_shared<const GamePackCommandDeps>(std::move(deps));
  table.add("game_pack_status", [shared](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto game = commands::arg<std::string>(args, "game");
    label_or_throw(*shared, game);
    co_return to_json(shared->installer->status_of(game));
  });
  table.add("game_pack_check", [shared](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
    co_return co_await check(*shared, commands::arg<std::string>(args, "game"));
  });
  table.add("game_pack_allow_zeza", [shared](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    shared->installer->allow_during_live();
    co_return nullptr;
  });
  table.add("game_pack_cancel", [shared](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    shared->installer->cancel_install();
    co_return nullptr;
  });
  table.add("game_pack_uninstall", [shared](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto game = commands::arg<std::string>(args, "game");
    const bool wipe = commands::opt_arg<bool>(args, "wipeData").value_or(false);
    UninstallDeps deps{shared->installer, shared->catalogs, shared->hooks, shared->game_running, shared->kept_folders};
    auto report = co_await uninstall_game_pack(deps, game, wipe);
    if (!report) throw CommandError(report.error());
    co_return Json(std::move(*report));
  });
  table.add("game_pack_install", [shared](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto game = commands::arg<std::string>(args, "game");
    const bool during_live = commands::opt_arg<bool>(args, "duringZeza").value_or(false);
    co_return co_await install(*shared, game, during_live);
  });
}

}  // namespace trovalen::game_packs
