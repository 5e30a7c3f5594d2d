// Copies of one overlay's state taken for its page, so that no lock of the overlays state is held
// while the page's view is shaped and sent, and the preview record of an overlay that the
// interface shows while the overlay is being designed.
#pragma once

#include "overlay_live/launch_slots.h"
#include "overlay_store/game_state.h"
#include "overlay_store/goals.h"
#include "overlay_store/jar_state.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace trovalen::overlay_live {

struct OverlaysState;

// What a preview of one overlay keeps instead of the stored state; never saved. The preview
// runner adds its queues and demo data to it.
struct PreviewState {
  std::optional<overlay_store::GameState> game;  // the preview's game copy
  overlay_store::JarState jar;
  std::optional<overlay_store::GoalState> goal;  // none: the preview shows the stored goal
  // ---- Wheels and slot machines: the preview's shows and where its last draw landed
  ShowQueue shows;
  LaunchMarks launch_marks;
  friend bool operator==(const PreviewState&, const PreviewState&) = default;
};

// The preview record of an overlay that had none.
[[nodiscard]] PreviewState new_preview_state();

// The jar's state, an empty jar when it never received a coin.
[[nodiscard]] overlay_store::JarState copy_jar_state(const OverlaysState& state, std::string_view overlay_id);

// The game's state, none when the game was never started (its page shows the idle look).
[[nodiscard]] std::optional<overlay_store::GameState> copy_game_state(const OverlaysState& state,
                                                                      std::string_view overlay_id);

[[nodiscard]] overlay_store::JarState copy_preview_jar_state(const PreviewState& preview);

// The goal a previewed goal bar shows: the preview's own goal when it holds one, else a goal from
// nothing towards `target` (at least 1).
[[nodiscard]] overlay_store::GoalState goal_view(const PreviewState* preview, std::uint64_t target);

}  // namespace trovalen::overlay_live
