// The gift rules of a scene as the overlays read them: the win counters take their gifts' values
// from them, and a timer leaves to them the gifts they already turn into time.
#pragma once

#include "live_records/rule_match.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::presets {
struct PresetsFile;
}

namespace trovalen::overlay_live {

// One enabled rule of a scene fired by one exact gift, with copies of its actions.
struct SceneGiftRule {
  std::uint64_t gift_id = 0;
  std::string gift_name;  // as the trigger names it; empty when it names none
  std::vector<ActionRef> actions;
  friend bool operator==(const SceneGiftRule&, const SceneGiftRule&) = default;
};

// The gift rules of the scene `scene_id`, or of the active scene when the id is empty or names no
// scene, in rule order; none when there is no such scene.
[[nodiscard]] std::vector<SceneGiftRule> scene_gift_rules_of(const presets::PresetsFile& scenes,
                                                             std::string_view scene_id);

}  // namespace trovalen::overlay_live
