// Scenes that carry a custom game: the export writes the game's definition beside the scene. On
// import, the receiver's own game is used when it is the same, an identical game is reused under
// its own id, or the definition is added (under its id or a fresh one) once the user confirmed the
// hosts its web hooks call and what its key and console actions do; the document is retargeted to
// the id chosen and the added game is removed again when the scene import fails. Minecraft scenes
// are refused while they use actions the receiver's library lacks.
#pragma once

#include "custom_games/records.h"
#include "presets/records.h"
#include "presets/scene_commands.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class Clock;
namespace presets {
class SceneStore;
class RegisteredGames;
}  // namespace presets
}  // namespace trovalen

namespace trovalen::custom_games {

class CustomGameStore;

struct SceneImportDeps {
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<const presets::RegisteredGames> catalog;  // the Minecraft actions; none: not checked
  std::shared_ptr<CustomGameStore> store;
  std::shared_ptr<const Clock> clock;  // none: the system clock
};

// The prefix of the refusal that asks the user to confirm web-hook hosts (a JSON array follows;
// the caller sends them back as `acceptedHosts`).
inline constexpr std::string_view kConfirmWebhooksPrefix = "CONFIRMER_WEBHOOKS:";
// The prefix of the refusal that asks the user to confirm the key and console actions of a game
// the file brings (a JSON array of texts follows; the caller sends them back as `acceptedActions`).
// Asked once the hosts are confirmed, before anything is stored.
inline constexpr std::string_view kConfirmActionsPrefix = "CONFIRMER_ACTIONS:";

// Adds to an exported scene's document the definition of its custom game, when the scene's game is
// one of the store's, as `custom_game`: its id, name, program and actions, never its connection.
void export_scene_custom_game(const CustomGameStore& store, std::string_view game, boost::json::object& document);

// The entry of every scene import. A custom game the file brings is added only once the user
// confirmed the hosts its web hooks call and what its key and console actions do.
[[nodiscard]] std::expected<presets::ImportedPreset, std::string> import_scene_custom_games(
    const SceneImportDeps& deps, std::string_view text, const presets::ImportConsent& consent);
[[nodiscard]] std::expected<presets::ImportedPreset, std::string> import_scene_with_game(const SceneImportDeps& deps,
                                                                                         std::string_view text);

// The first game of the list equal to the definition once its id is the definition's (neither
// compared with its connection); it keeps its own id.
[[nodiscard]] std::optional<CustomGame> find_equal_custom_game(const std::vector<CustomGame>& games,
                                                               const CustomGame& definition);
// What the user confirms for a game's key and console actions, one text per action in the order of
// its actions: the key and the program it goes to, or the console commands.
[[nodiscard]] std::vector<std::string> actions_to_confirm(const CustomGame& game);
// One note per web-hook, key and console action of the game, in the order of its actions; a web
// hook is named by the host its requests go to, as the confirmation names it.
[[nodiscard]] std::vector<std::string> imported_game_notes(const CustomGame& game);

}  // namespace trovalen::custom_games
