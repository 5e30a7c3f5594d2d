// The floating dock's start-up: its preferences loaded from "dock-float.json", its controller
// and its commands. The window is opened by the shell once it attaches its windows.
#pragma once

#include <memory>
#include <string_view>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::overlay {
struct OverlayServer;
}

namespace trovalen::dock_float {

class DockFloat;
struct WatchTimings;

// The test override of the watch task's timings (WatchTimings): a test waits on its probes.
inline constexpr std::string_view kDockFloatWatchService = "dock_float_watch";

[[nodiscard]] std::shared_ptr<DockFloat> setup_dock_float(StartupContext& ctx, const overlay::OverlayServer& server);

}  // namespace trovalen::dock_float
