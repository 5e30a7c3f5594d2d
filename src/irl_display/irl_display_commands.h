// The IRL display's commands: its status, the switch, the monitor, the wipe, the monitors and
// the animation catalogue.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::irl_display {

class IrlDisplay;

void register_irl_display_commands(commands::CommandTable& table, std::shared_ptr<IrlDisplay> irl,
                                   std::optional<std::filesystem::path> resource_dir);

}  // namespace trovalen::irl_display
