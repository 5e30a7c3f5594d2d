#include "shell/global_shortcut_handler.h"

#include "shell/dock_float_port.h"

namespace trovalen::shell {

void on_global_shortcut(const std::shared_ptr<DockFloatControl>& dock, std::string_view shortcut,
                        platform::ShortcutState state) {
  if (state != platform::ShortcutState::pressed || !dock) return;
  dock->shortcut_pressed(shortcut);
}

}  // namespace trovalen::shell
