// The parts of the start-up, in the order the state builder runs them: the kits every later part
// reads, the games with their scenes, the overlays, the live features, then the overlay server and
// the live. Each part sets up its features in a fixed order (their warnings, commands and exit
// entries follow that order) and returns the handles the later parts take; a hook that a part
// fills for an earlier one goes through the earlier part's handle.
#pragma once

#include "base/hook_slot.h"
#include "catalog/catalog_setup.h"
#include "desktop/desktop_commands.h"
#include "history/history_setup.h"
#include "live_records/zeza_control.h"
#include "live_records/zeza_status.h"
#include "overlay/overlay_setup.h"
#include "overlay_live/dock_level_ups.h"
#include "presets/scene_commands.h"
#include "stats/stats_setup.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace trovalen {
class SettingsStore;
struct SetupEnv;
struct StartupContext;
namespace audio {
struct AudioModule;
}
namespace backup {
struct BackupContext;
}
namespace game_packs {
class GamePackInstaller;
}
namespace giftboards {
class GiftBoardsState;
}
namespace gifts {
class GiftCatalogue;
}
namespace orchestrator {
class GameRouter;
}
namespace overlay {
struct OverlayServer;
}
namespace overlay_live {
struct OverlaysState;
}
namespace presets {
class SceneBundlesSlot;
class SceneStore;
class SceneTransfer;
}  // namespace presets
namespace screens {
class ScreensStore;
}
}  // namespace trovalen

namespace trovalen::startup_parts {

// What the live task is asked through and what it reports, made before any feature: the control
// channel (the live task is its only receiver) and the last connection status.
struct LiveControl {
  ZezaControlChannel channel{kZezaControlCapacity};
  std::shared_ptr<ZezaStatusSlot> status;
  // Asks the live task to reload the active scene's rules (after a scene change).
  [[nodiscard]] presets::SendReloadRules reload_rules() const;
};

// The room of the live being watched, by user name, while that live is connected.
using RoomOfLiveSlot = HookSlot<std::optional<std::string>(const std::string& user_name)>;

// The kits: the backups (before any store is loaded), the shared commands, the desktop, the
// general settings (whose notice, when there is one, is the first start-up warning) and the gift
// catalogue.
struct Kits {
  std::shared_ptr<SettingsStore> settings;
  // The games the desktop's start-up watch searches; the mods fill it.
  std::shared_ptr<desktop::StartupCatalogSlot> startup_catalog;
  std::shared_ptr<gifts::GiftCatalogue> gifts;
  // What the gift list asks for the room of the live; the live, set up last, fills it.
  std::shared_ptr<RoomOfLiveSlot> room_of_live;
  // The backups' context: the TIK360 import makes its forced backup through it.
  std::shared_ptr<backup::BackupContext> backup;
};
[[nodiscard]] Kits setup_kits(StartupContext& ctx);

// The viewer stores (statistics, viewer profiles, points, taps, gift boards) begin to load on the
// blocking pool, each taken by its feature's setup further on.
void start_store_loads(StartupContext& ctx);

// The games: the game catalogues (built-in games from `resource_dir`, or their built-in copies),
// the mods' settings, the bridges and the router of every game, the scenes with the lives history
// that follows the active scene and the statistics built on it, then the custom games, which
// import and export their part of a scene.
struct Games {
  catalog::CatalogSetup catalogs;
  std::shared_ptr<orchestrator::GameRouter> router;
  std::shared_ptr<presets::SceneStore> scenes;
  // The bundles the scene commands export and import, filled by the scene boards.
  std::shared_ptr<presets::SceneBundlesSlot> scene_bundles;
  std::shared_ptr<const presets::SceneTransfer> scene_transfer;  // scenes that travel by share code
  history::HistorySetup history;
  stats::StatsSetup stats;
  // The game packs' installer (none without its HTTP client), which also installs the model of
  // the creations' background removal.
  std::shared_ptr<game_packs::GamePackInstaller> pack_installer;
};
[[nodiscard]] Games setup_games(StartupContext& ctx, const std::optional<std::filesystem::path>& resource_dir,
                                const LiveControl& live, const Kits& kits);

// The overlays: the sounds and media they play, the overlay store and live state, the gift
// boards, the pages' engine, the top boards, the media pages and the dock.
struct Overlays {
  std::shared_ptr<audio::AudioModule> audio;
  std::shared_ptr<overlay_live::OverlaysState> live;
  // The screens, whose legends the scene boards draw.
  std::shared_ptr<screens::ScreensStore> screens;
  // Where the room's level-up announcements go: the dock's live state, held weakly.
  std::shared_ptr<overlay_live::DockLevelUps> level_ups;
  // The gift boards, whose imported tally the TIK360 import fills.
  std::shared_ptr<giftboards::GiftBoardsState> gift_boards;
};
[[nodiscard]] Overlays setup_overlays(StartupContext& ctx, const Kits& kits, const Games& games,
                                      const LiveControl& live);

// The live features: the Minecraft link, the creations, the scene boards, the keyboard capture, the TikTok account, the
// viewer profiles (handed on to the overlays' viewer cards), the points, the offline voices (whose old installation
// folder lies in `resource_dir`) and the speech that reads with them.
void setup_live_features(StartupContext& ctx, const Kits& kits, const Games& games, const Overlays& overlays,
                         const LiveControl& live, const std::optional<std::filesystem::path>& resource_dir);

// The overlay server, once every feature registered its routes, with the link code the start read
// first.
[[nodiscard]] std::shared_ptr<overlay::OverlayServer> setup_overlay_server(StartupContext& ctx, const SetupEnv& env,
                                                                           const Kits& kits,
                                                                           overlay::StartLinkCode link_code);

// The live: the application event sink over the features' consumers and the live task on the
// control channel (which the shared token closes at exit, ending the task), then the start-up
// auto-connect. Fills the kits' room look-up.
void start_live(StartupContext& ctx, const Kits& kits, const Games& games, const Overlays& overlays,
                const LiveControl& live);

}  // namespace trovalen::startup_parts
