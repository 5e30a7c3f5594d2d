#include "app/command_registry.h"

#include "commands/settings_commands.h"
#include "commands/shared_helpers.h"

namespace trovalen {

commands::CommandTable build_command_table() {
  commands::CommandTable table;
  commands::register_settings_commands(table);
  commands::register_shared_commands(table);
  return table;
}

}  // namespace trovalen
