// The commands of the general settings and of the start-up warnings.
#pragma once

namespace trovalen::commands {

class CommandTable;

// get_settings, set_close_to_tray, set_tests_on_pages, get_startup_warnings.
void register_settings_commands(CommandTable& table);

}  // namespace trovalen::commands
