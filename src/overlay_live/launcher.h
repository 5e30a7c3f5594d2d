// Who set an overlay off: the viewer whose live event fired a scene rule acting on an overlay, or
// the streamer when the action was started by hand or as a test. The overlay shows it with the
// launch, the timer change or the screen it leads to.
#pragma once

#include "live_records/dispatch_job.h"

#include <optional>
#include <string>

namespace trovalen::overlay_live {

inline constexpr char kStreamerLauncherName[] = "Le streamer";
inline constexpr char kViewerLauncherName[] = "Un viewer";

struct Launcher {
  std::string name;                   // the viewer's cleaned nick, or a French label
  std::optional<std::string> avatar;  // only an accepted platform image address
  std::optional<std::string> handle;  // only for a viewer of the live, trimmed, 1 to 64 bytes
  friend bool operator==(const Launcher&, const Launcher&) = default;
};

// The launcher of the action a job carries. Jobs of the sources "test" and "manual" (exactly)
// come from the streamer; every other job from a viewer of the live.
[[nodiscard]] Launcher launcher_from_job(const DispatchJob& job);

}  // namespace trovalen::overlay_live
