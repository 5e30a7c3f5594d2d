// Neither X11 nor Wayland lets a program keep one of its windows out of another program's
// capture: the request is refused as unsupported.
#include "platform/capture_exclusion.h"

namespace trovalen::platform {

bool capture_exclusion_supported() noexcept { return false; }

std::expected<void, CaptureExclusionError> exclude_from_capture(std::uint64_t, bool hide) {
  if (!hide) return {};
  return std::unexpected(CaptureExclusionError{CaptureExclusionFailure::unsupported, 0, {}});
}

}  // namespace trovalen::platform
