#include "overlay_live/state_copies.h"

#include "overlay_live/overlays_state.h"

#include <algorithm>

namespace trovalen::overlay_live {

PreviewState new_preview_state() { return {}; }

overlay_store::JarState copy_jar_state(const OverlaysState& state, std::string_view overlay_id) {
  return state.stores->state.jars->read([&](const overlay_store::JarStates& jars) {
    const auto* jar = jars.find(overlay_id);
    return jar ? *jar : overlay_store::JarState{};
  });
}

std::optional<overlay_store::GameState> copy_game_state(const OverlaysState& state, std::string_view overlay_id) {
  return state.stores->state.games->read(
      [&](const overlay_store::GameStates& games) -> std::optional<overlay_store::GameState> {
        const auto* game = games.find(overlay_id);
        if (!game) return std::nullopt;
        return *game;
      });
}

overlay_store::JarState copy_preview_jar_state(const PreviewState& preview) { return preview.jar; }

overlay_store::GoalState goal_view(const PreviewState* preview, std::uint64_t target) {
  if (preview && preview->goal) return overlay_store::goals_snapshot(*preview->goal);
  overlay_store::GoalState goal;
  goal.target = std::max<std::uint64_t>(target, 1);
  return goal;
}

}  // namespace trovalen::overlay_live
