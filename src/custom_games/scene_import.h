// Scene imports that carry a custom game: the receiver's own game is used when it is the same,
// an identical game is reused under its own id, or the definition is added (under its id or a
// fresh one) after the user confirmed the hosts its web hooks call; the document is retargeted
// to the id chosen and the added game is removed again when the scene import fails. Minecraft
// scenes are refused while they use actions the receiver's library lacks.
#pragma once

#include "custom_games/records.h"
#include "presets/records.h"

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

// The prefix of the refusal that asks the user to confirm web-hook hosts (a JSON array follows).
inline constexpr std::string_view kConfirmWebhooksPrefix = "CONFIRMER_WEBHOOKS:";

[[nodiscard]] std::expected<presets::ImportedPreset, std::string> import_scene_custom_games(
    const SceneImportDeps& deps, std::string_view text, const std::vector<std::string>& accepted_hosts);
[[nodiscard]] std::expected<presets::ImportedPreset, std::string> import_scene_with_game(const SceneImportDeps& deps,
                                                                                         std::string_view text);

// The first game of the list equal to the definition once its id is the definition's (neither
// compared with its connection); it keeps its own id.
[[nodiscard]] std::optional<CustomGame> find_equal_custom_game(const std::vector<CustomGame>& games,
                                                               const CustomGame& definition);
// One note per web-hook, key and console action of the game, in the order of its actions; a web
// hook is named by the host its requests go to, as the confirmation names it.
[[nodiscard]] std::vector<std::string> imported_game_notes(const CustomGame& game);

}  // namespace trovalen::custom_games
