// The IRL display's commands: its status, the switch, the monitor, the wipe, the monitors and
// the animation catalogue.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::screens {
class ScreensStore;
}

namespace trovalen::irl_display {

class IrlDisplay;

// The display's commands, and the catalogue's two: its listing and the addition of one of its
// animations to a screen (through the screens store's own operations).
void register_irl_display_commands(commands::CommandTable& table, std::shared_ptr<IrlDisplay> irl,
                                   std::expected<std::filesystem::path, std::string> resource_dir,
                                   std::shared_ptr<screens::ScreensStore> screens);

}  // namespace trovalen::irl_display
