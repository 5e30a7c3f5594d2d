// Carries out a batch of overlay effects once every lock of the overlays state is released: the
// sounds in order, the entries of the action feed, then the linked scene rules.
#pragma once

#include "overlay_live/overlay_effects.h"

namespace trovalen::overlay_live {

struct OverlaysState;

void run_overlay_effects(OverlaysState& state, OverlayEffects effects);

}  // namespace trovalen::overlay_live
