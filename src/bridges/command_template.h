// The check of a console command that the streamer writes for a custom game or the Minecraft
// link, before it is stored: one line, known placeholders, no placeholder in place of a command
// name, and short enough once filled with the longest values.
#pragma once

#include "bridges/rcon_client.h"

#include <expected>
#include <string>
#include <string_view>

namespace trovalen::bridges {

// The cleaned command (trimmed; leading "/" removed where the family refuses it), or the French
// refusal.
[[nodiscard]] std::expected<std::string, std::string> check_command_template(std::string_view command,
                                                                             const CommandLineRules& rules);

}  // namespace trovalen::bridges
