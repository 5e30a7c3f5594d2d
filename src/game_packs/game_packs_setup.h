// The game packs' start-up: the installer over the games root (the repair of a swap a crash
// interrupted first), its status events, the collaborators' games of the installed catalogue
// registered after the game router, the commands, the live probe, and the catalogue refresh task.
#pragma once

#include "catalog/catalog_setup.h"
#include "game_packs/collab_refresh.h"
#include "game_packs/collab_sync.h"
#include "game_packs/installer.h"
#include "game_packs/live_probe.h"
#include "game_packs/pack_hooks.h"
#include "orchestrator/game_router.h"

#include <boost/asio/thread_pool.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace trovalen {
struct StartupContext;
}  // namespace trovalen

namespace trovalen::game_packs {

// The name of the test override of the game-pack and catalogue services (GamePackTestOptions).
inline constexpr std::string_view kGamePacksService = "game_packs";

// What a test puts in place of the services, never set by the shipped program.
struct GamePackTestOptions {
  // Changes the installer's configuration (the service, the keys, the client's trust and host
  // overrides, the timings).
  std::function<void(GamePackConfig&)> adjust_config;
  // The catalogue service the refresh task reaches; with one, the task runs even offline.
  std::optional<CatalogueService> catalogue;
};

struct GamePackSetupDeps {
  std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin_catalogs;
  std::shared_ptr<catalog::CatalogStore> catalog_store;
  std::vector<std::string> builtin_ids;
  std::shared_ptr<orchestrator::GameRouter> router;
};

// The handles the start-up keeps; the mods feature fills the hooks (the chosen game folders, the
// mod payload, the mods list's sync).
struct GamePacks {
  std::shared_ptr<GamePackInstaller> installer;
  std::shared_ptr<CollabRegistry> registry;
  std::shared_ptr<PackHooks> hooks;
  std::shared_ptr<LiveProbe> live_probe;
  // The installer's blocking pool when the start-up has no runtime.
  std::shared_ptr<boost::asio::thread_pool> own_pool;
};

// Without its HTTP client (libcurl that cannot be set up) the feature stays off with a start-up
// warning: no command is registered and nothing is read.
std::shared_ptr<GamePacks> setup_game_packs(StartupContext& ctx, GamePackSetupDeps deps);

}  // namespace trovalen::game_packs
