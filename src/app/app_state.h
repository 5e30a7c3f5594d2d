// The one application-state record: shared handles to every store and service. The state
// builder fills it once and hands it to every command; nothing replaces a field afterwards,
// and everything that changes lives behind the locks of the objects the fields point to.
// Members are released in reverse declaration order when the record goes.
#pragma once

#include "auto_connect.h"
#include "commands/command_table.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"
#include "zeza_control.h"
#include "zeza_status.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trovalen {

class SettingsStore;
class TiktokAccountStore;
namespace gifts {
class GiftCatalogue;
}
namespace orchestrator {
class GameRouter;
}
namespace catalog {
class CatalogStore;
struct GameCatalog;
}  // namespace catalog
namespace presets {
class SceneStore;
}
namespace mod_settings {
class ModSettingsStore;
}
namespace custom_games {
class CustomGameStore;
}
namespace overlay {
struct OverlayServer;
}
namespace backup {
struct BackupContext;
}
namespace audio {
struct AudioModule;
}
namespace minecraft {
class MinecraftLink;
}
namespace keyboard {
class KeyboardZeza;
}

struct AppState {
  std::shared_ptr<SettingsStore> settings;
  // The last connection status reported by the live task; idle until the first report.
  std::shared_ptr<ZezaStatusSlot> zeza_state = std::make_shared<ZezaStatusSlot>();
  // What auto-connect last asked for, and whether the user disconnected by hand.
  std::shared_ptr<AutoConnectGuard> auto_connect_memo = std::make_shared<AutoConnectGuard>();
  // Requests to the live task (connect, disconnect); the live task is its only receiver.
  ZezaControlChannel zeza_control{kZezaControlCapacity};
  // The platform's gifts with their prices and pictures.
  std::shared_ptr<gifts::GiftCatalogue> gifts;
  // The built-in games' catalogues that loaded at start-up, in table order (read-only).
  std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin_catalogs;
  // The games registered while the application runs (custom games, Minecraft, collaborators').
  std::shared_ptr<catalog::CatalogStore> catalog_store;
  // The remembered values of games' mod settings (mod_settings.json).
  std::shared_ptr<mod_settings::ModSettingsStore> mod_settings;
  // The routes from game ids to the games' bridges, with each game's last outcome.
  std::shared_ptr<orchestrator::GameRouter> game_router;
  // The scenes and their rules (presets.json).
  std::shared_ptr<presets::SceneStore> presets;
  // The streamer's own games (custom-games.json), registered in the router and the catalogue.
  std::shared_ptr<custom_games::CustomGameStore> custom_games;
  // The automatic backups: their roots, state and run lock (the TIK360 import forces one).
  std::shared_ptr<backup::BackupContext> backup;
  // The overlay server: its status, link code and shared page state.
  std::shared_ptr<overlay::OverlayServer> overlay_server;
  // Sounds and media: the libraries, the audio player and its state.
  std::shared_ptr<audio::AudioModule> audio;
  // The Minecraft link: its settings, actions and client.
  std::shared_ptr<minecraft::MinecraftLink> minecraft;
  // The keyboard capture's shared record, which the keyboard pages read.
  std::shared_ptr<keyboard::KeyboardZeza> keyboard;
  // The linked TikTok account and the login in progress (read by the account commands).
  std::shared_ptr<TiktokAccountStore> tiktok_account;
  std::shared_ptr<StartupWarnings> startup_warnings = std::make_shared<StartupWarnings>();
  // The commands of the pages, registered by each feature as it is built in.
  commands::CommandTable commands;
  // The features' consumers of the live, in their order.
  std::shared_ptr<LiveConsumers> live_consumers = std::make_shared<LiveConsumers>();
  // What the exit sequence saves and stops; each feature adds its entries as it is built in.
  ExitEntries exit_entries;

  // The live commands' and auto-connect's handles.
  AutoConnectLink auto_connect_link() const {
    return AutoConnectLink{settings, auto_connect_memo, zeza_state, zeza_control};
  }
};

}  // namespace trovalen
