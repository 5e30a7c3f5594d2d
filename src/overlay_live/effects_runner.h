// Carries out a batch of overlay effects once every lock of the overlays state is released: the
// sounds in order, the entries of the action feed, then the linked scene rules.
#pragma once

#include "overlay_live/overlay_effects.h"

#include <cstddef>
#include <string>

namespace trovalen::overlay_live {

struct OverlaysState;

// The longest label and detail of a feed entry, in characters.
inline constexpr std::size_t kFeedLabelChars = 60;
inline constexpr std::size_t kFeedDetailChars = 80;

// Plays the sounds, adds the feed entries (waking the pages after each) and hands each linked run
// to the linked-rule hook (dropped when none is installed). No lock of the state may be held.
void run_overlay_effects(OverlaysState& state, OverlayEffects effects);

// What a test from the interface shows in place of the scene a link would run.
[[nodiscard]] std::string describe_linked_scene_for_test(const OverlaysState& state, const RuleLink& link);

// What a test shows in place of the end actions it does not run.
[[nodiscard]] std::string test_end_actions_text();

}  // namespace trovalen::overlay_live
