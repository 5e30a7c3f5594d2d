// Where a global shortcut goes: a press is handed to the floating dock controller when one is
// registered; a release does nothing.
#pragma once

#include "platform/global_shortcuts.h"

#include <memory>
#include <string_view>

namespace trovalen::shell {

class DockFloatControl;

void on_global_shortcut(const std::shared_ptr<DockFloatControl>& dock, std::string_view shortcut,
                        platform::ShortcutState state);

}  // namespace trovalen::shell
