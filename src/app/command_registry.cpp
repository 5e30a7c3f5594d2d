#include "app/command_registry.h"

#include "commands/account_commands.h"
#include "commands/settings_commands.h"
#include "commands/shared_helpers.h"
#include "desktop/desktop_commands.h"
#include "gifts/gift_commands.h"
#include "zeza/zeza_commands.h"

namespace trovalen {

commands::CommandTable build_command_table() {
  commands::CommandTable table;
  commands::register_settings_commands(table);
  commands::register_shared_commands(table);
  commands::register_account_commands(table);
  gifts::register_gift_commands(table);
  desktop::register_desktop_commands(table);
  zeza::register_zeza_commands(table);
  return table;
}

}  // namespace trovalen
