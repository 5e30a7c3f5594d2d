// The one seam between the gift animations and the dock's demonstration, owned by the gift
// animations: the demonstration's big gift is an installed animated gift.
#pragma once

#include <memory>

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::gift_fx {

struct GiftFxState;

// Gives the dock's demonstration the installed animated gift (sample_animated_gift) as its big
// gift. The hook holds the animations weakly: the overlays outlive the start-up's keepers, and
// the animations' player must go while the runtime its queue waits on still runs.
void link_dock_demo_gift(overlay_live::OverlaysState& overlays, const std::shared_ptr<GiftFxState>& animations);

}  // namespace trovalen::gift_fx
