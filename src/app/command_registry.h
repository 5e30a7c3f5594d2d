// The full command table of the application: each feature registers its own commands here.
#pragma once

#include "commands/command_table.h"

namespace trovalen {

commands::CommandTable build_command_table();

}  // namespace trovalen
