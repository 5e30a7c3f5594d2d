// The start-up of the dock page's routes on the overlay server.
#pragma once

#include <memory>

namespace trovalen {
struct StartupContext;
}
namespace trovalen::overlay_live {
struct DockShared;
}

namespace trovalen::overlay_dock {

class DockProfileSource;

// Registers the dock's routes over `dock` (none: the stream and the viewer card answer
// "Introuvable.") and the dock profiles (none: the stream sends no "profile" event); nothing
// without a route registry.
void setup_overlay_dock(StartupContext& ctx, std::shared_ptr<overlay_live::DockShared> dock,
                        std::shared_ptr<const DockProfileSource> profiles);

}  // namespace trovalen::overlay_dock
