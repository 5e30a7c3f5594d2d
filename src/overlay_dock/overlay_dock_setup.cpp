#include "overlay_dock/overlay_dock_setup.h"

#include "overlay_dock/dock_routes.h"
#include "startup/startup_context.h"

namespace trovalen::overlay_dock {

void setup_overlay_dock(StartupContext& ctx, std::shared_ptr<overlay_live::DockShared> dock,
                        std::shared_ptr<const DockProfileSource> profiles) {
  if (!ctx.overlay_routes) return;
  register_dock_routes(*ctx.overlay_routes, std::move(dock), ctx.clock, std::move(profiles));
}

}  // namespace trovalen::overlay_dock
