// The check of one console command template of a Minecraft action: one line, known placeholders
// only, never in the place of the command's name, and short enough once filled with the longest
// values.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace trovalen::minecraft {

// The command trimmed and without its leading "/", or a French refusal.
[[nodiscard]] std::expected<std::string, std::string> check_command_template(std::string_view command);

}  // namespace trovalen::minecraft
