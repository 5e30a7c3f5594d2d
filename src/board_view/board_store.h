// A scene's board settings in the scene store: read (made with the defaults and a board key of
// its own when the scene has none), changed in one step of the store (read, change and save under
// the store's lock, so that two changes of one board never undo each other), and the scene's
// board view built from a copy.
#pragma once

#include "board_settings/board_settings.h"
#include "board_view/view.h"
#include "presets/records.h"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace trovalen::presets {
class SceneStore;
}

namespace trovalen::board_view {

// The look-ups every view of the scenes is built with.
struct BoardLookups {
  GiftLookup gifts;
  ActionLookup actions;
};

// A board key that no scene of `file` carries yet.
[[nodiscard]] std::string unused_board_key(const presets::PresetsFile& file);

// The settings a scene's board is shown and changed with: its own when they read and carry a
// board key, else the defaults normalised with a key no other scene carries. Nothing is stored.
[[nodiscard]] boards::SceneOverlay effective_board_settings(const presets::Preset& scene,
                                                            const presets::PresetsFile& file);

// The scene's board settings, stored first (with the defaults and a new key) when the scene has
// none or their key is not a board key. "Scène introuvable", or the store's save error.
[[nodiscard]] std::expected<boards::SceneOverlay, std::string> scene_board_settings(presets::SceneStore& store,
                                                                                    std::string_view scene_id);

// One change of a scene's board: under the store's lock `edit` changes the scene's current
// settings (as `scene_board_settings` gives them) or refuses with a French text; the result keeps
// the stored key, is normalised, stored and saved. The scene as stored, or the refusal, "Scène
// introuvable" or the save's error, with nothing changed.
using BoardEdit =
    std::function<std::expected<void, std::string>(boards::SceneOverlay& settings, const presets::Preset& scene)>;
[[nodiscard]] std::expected<presets::Preset, std::string> change_scene_board(presets::SceneStore& store,
                                                                             std::string_view scene_id,
                                                                             const BoardEdit& edit);

// Stores `settings` as the scene's board settings, keeping the stored key, normalised.
[[nodiscard]] std::expected<boards::SceneOverlay, std::string> update_preset_and_save(presets::SceneStore& store,
                                                                                      std::string_view scene_id,
                                                                                      boards::SceneOverlay settings);

// The scene's board view, switched-off rules included, its settings stored first when missing.
[[nodiscard]] std::expected<BoardView, std::string> load_scene_for_board(presets::SceneStore& store,
                                                                         std::string_view scene_id,
                                                                         const BoardLookups& lookups);

}  // namespace trovalen::board_view
