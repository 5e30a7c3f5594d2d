// Keeping a window out of screen captures (the broadcasting software's window and screen
// captures), where the system offers it.
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <expected>
#include <string>

namespace trovalen::platform {

// What the system made of a request to hide a window from captures.
enum class CaptureExclusionFailure {
  unsupported,     // the system cannot hide a window from captures
  system_too_old,  // this version of the system cannot (`build` says which)
  refused,         // the system refused; `detail` is its text
};

struct CaptureExclusionError {
  CaptureExclusionFailure failure = CaptureExclusionFailure::unsupported;
  std::uint32_t build = 0;
  std::string detail;
};

// Whether this system can keep a window out of captures at all (before any window exists), so
// that the pages word what they promise by it.
[[nodiscard]] bool capture_exclusion_supported() noexcept;

// Hides the window `native_handle` from captures, or shows it to them again (`hide` false, which
// always succeeds: a window is captured by default).
[[nodiscard]] std::expected<void, CaptureExclusionError> exclude_from_capture(std::uint64_t native_handle, bool hide);

}  // namespace trovalen::platform
