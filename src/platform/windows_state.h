// The state of the desktop's top-level windows as the system reports it. Windows tells when a
// visible window has stopped answering its messages (a hung window); the Linux desktops offer
// no such query for the windows of other programs, so there the answer is "unsupported".
#pragma once

#include <cstdint>
#include <span>

namespace trovalen::platform {

// What the system could say about the windows of a set of processes.
enum class HungWindowCheck {
  NoneHung,     // no visible top-level window of these processes is hung
  Hung,         // at least one visible top-level window of these processes is hung
  Unsupported,  // the system cannot tell
};

// Looks through the visible top-level windows of the processes `pids` for one that the system
// reports as hung; stops at the first one.
[[nodiscard]] HungWindowCheck check_hung_windows(std::span<const std::uint32_t> pids);

}  // namespace trovalen::platform
