#include "overlay_live/effects_runner.h"

#include "base/text.h"
#include "overlay_live/linked_rules.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/trigger_sounds.h"

namespace trovalen::overlay_live {

void run_overlay_effects(OverlaysState& state, OverlayEffects effects) {
  if (!effects.sounds.empty()) {
    if (auto player = state.sound_player.load()) {
      for (const auto& sound : effects.sounds) player->play_trigger_sound(sound);
    }
  }
  for (auto& entry : effects.feed) {
    RecentResult result{sanitize_text(entry.label, kFeedLabelChars), sanitize_text(entry.detail, kFeedDetailChars)};
    state.live.with([&](LiveData& live) {
      push_recent_entry(live.recent, std::move(entry.viewer), std::move(result), state.now_ms());
    });
    // Each entry reaches the open pages on its own.
    state.changed.notify();
  }
  run_linked_actions(state, effects.linked);
}

std::string describe_linked_scene_for_test(const OverlaysState& state, const RuleLink& link) {
  if (auto scene = state.scene_lookup_hook.call(link); scene && *scene) {
    return "Scène : " + **scene + " — non exécutée en test";
  }
  return "Scène liée introuvable — résultat seulement visuel";
}

std::string test_end_actions_text() { return "Actions de fin non exécutées en test"; }

}  // namespace trovalen::overlay_live
