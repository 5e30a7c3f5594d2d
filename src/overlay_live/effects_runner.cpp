#include "overlay_live/effects_runner.h"

#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_live {

void run_overlay_effects(OverlaysState& state, OverlayEffects effects) {
  // Nothing carries the effects out yet: no sound player, action feed or linked-rule runner is
  // installed in this build.
  (void)state;
  (void)effects;
}

}  // namespace trovalen::overlay_live
