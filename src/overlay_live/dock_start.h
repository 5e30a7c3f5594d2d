// The dock's start with the overlays state: its preview filled with the demonstration (gift names
// from the catalogue), and the demonstration's gift hook installed once the application offers one.
#pragma once

#include "overlay_live/dock_demo.h"

namespace trovalen::overlay_live {

struct OverlaysState;

// Fills the dock's preview with the demonstration at the clock's time and raises the dock's change
// signal.
void start_overlays_dock(OverlaysState& state);

// Installs the demonstration's gift hook in place of any earlier one. Unless a replay runs (it
// keeps the preview it builds), the preview starts again with the hook's gift.
void set_dock_gift_hook(OverlaysState& state, DockDemoGiftHook hook);

}  // namespace trovalen::overlay_live
