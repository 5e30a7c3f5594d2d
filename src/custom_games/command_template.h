// The check of a custom game's console command template before it is saved: one line, known
// placeholders only, never in the place of the command's name, and short enough once filled.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace trovalen::custom_games {

// The trimmed command, or the French refusal.
[[nodiscard]] std::expected<std::string, std::string> check_custom_command_template(std::string_view text);

}  // namespace trovalen::custom_games
