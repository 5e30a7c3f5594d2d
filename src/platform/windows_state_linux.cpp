#include "platform/windows_state.h"

namespace trovalen::platform {

// X11 and Wayland leave "not responding" to each window manager (a ping that only the manager
// sends and reads), so no other program can ask it.
HungWindowCheck check_hung_windows(std::span<const std::uint32_t>) { return HungWindowCheck::Unsupported; }

}  // namespace trovalen::platform
