// The floating dock's controller as the shell's tray, window events and global shortcuts see it.
#pragma once

#include "shell/dock_float_port.h"

#include <memory>

namespace trovalen::dock_float {
class DockFloat;
}

namespace trovalen::shell {

[[nodiscard]] std::shared_ptr<DockFloatControl> dock_float_control(std::shared_ptr<dock_float::DockFloat> dock);

}  // namespace trovalen::shell
