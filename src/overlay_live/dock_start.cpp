#include "overlay_live/dock_start.h"

#include "overlay_live/gift_scoring.h"
#include "overlay_live/overlays_state.h"

#include <utility>

namespace trovalen::overlay_live {

void start_overlays_dock(OverlaysState& state) {
  start_dock(state.dock, state.now_ms(),
             [&state](std::uint64_t gift_id) { return catalogue_gift_name(state, gift_id); });
  state.dock.changed.notify();
}

void set_dock_gift_hook(OverlaysState& state, DockDemoGiftHook hook) {
  if (install_dock_demo_gift_hook(state.dock, std::move(hook))) start_overlays_dock(state);
}

}  // namespace trovalen::overlay_live
