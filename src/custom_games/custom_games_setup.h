// The custom games' start-up: the store loaded from custom-games.json with each game registered
// in the game router and the catalogue, the page's commands, custom_games_changed, and the scene
// import that brings custom games in.
#pragma once

#include "bridges/rcon_client.h"
#include "presets/scene_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
struct StartupContext;
namespace orchestrator {
class GameRouter;
}
namespace catalog {
class CatalogStore;
}
namespace presets {
class SceneStore;
}
namespace platform {
class KeyInput;
}
}  // namespace trovalen

namespace trovalen::custom_games {

class CustomGameStore;

// The test override of the key presses the custom games send (platform::KeyInput).
inline constexpr std::string_view kGameKeysService = "game_keys";

struct CustomGameSetupDeps {
  std::shared_ptr<orchestrator::GameRouter> router;
  std::shared_ptr<catalog::CatalogStore> catalog;
  std::vector<std::string> builtin_ids;  // the built-in games' ids, which no custom game may take
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<presets::ImportSceneSlot> import_scene;  // filled with the custom games' import
  bridges::ServertapFactory servertap;  // the Minecraft link's ServerTap client; none: "Client ServerTap indisponible"
  std::shared_ptr<platform::KeyInput> key_input;           // none: the system's
  std::shared_ptr<presets::ExportSceneSlot> export_scene;  // filled with the custom games' part of an export
};

// Whether a running program has that executable name (none when the processes cannot be listed).
[[nodiscard]] std::optional<bool> executable_running(const std::string& exe);

[[nodiscard]] std::shared_ptr<CustomGameStore> setup_custom_games(StartupContext& ctx, CustomGameSetupDeps deps);

}  // namespace trovalen::custom_games
