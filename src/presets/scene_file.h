// Scene files: a scene leaves one PC as {"format": "trovalen-scene", "version": 1, "scene":
// {"name", "game", "rules"}} and is taken in on another as a new scene, adapted to what this PC
// has (its games and actions, replaced catalogue actions, its overlays and library sounds).
#pragma once

#include "presets/records.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace trovalen {
class Clock;
}

namespace trovalen::presets {

class SceneStore;

// The format marker of scene files.
inline constexpr std::string_view kSceneFileFormat = "trovalen-scene";
// The deepest nesting a scene file may have.
inline constexpr std::size_t kMaxSceneFileDepth = 64;

// Reads the text of a scene file and appends its scene to the store (saved, revision moved),
// with fresh ids, not active. The result carries the French notes about what was left out; the
// error is a French sentence for the user. `clock` dates the new scene (none: the system clock).
[[nodiscard]] std::expected<ImportedPreset, std::string> import_scene_file(SceneStore& store, std::string_view text,
                                                                           const Clock* clock = nullptr);

}  // namespace trovalen::presets
