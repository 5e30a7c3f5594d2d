// Small text checks shared by the Minecraft link's settings, client and actions.
#pragma once

#include "server_link.h"

#include <cstddef>
#include <string_view>

namespace trovalen::minecraft {

// The number of Unicode scalar values of a UTF-8 text (continuation bytes are not counted).
[[nodiscard]] std::size_t char_count(std::string_view text) noexcept;
// Whether the text begins with `prefix` (written in lower case), ignoring ASCII letter case.
[[nodiscard]] bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) noexcept;
// Whether the text is 1 to 48 characters of a-z, 0-9, "-" and "_", starting with a letter or a digit.
[[nodiscard]] bool is_valid_action_id(std::string_view id) noexcept;

}  // namespace trovalen::minecraft
