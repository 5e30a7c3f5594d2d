// Where, in a JSON text, the value at a reading path (".actions[2].kind") begins: for the line
// and column of a reading error found after the text was parsed.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace trovalen::catalog {

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;  // in characters
};

// Nothing when the text holds no value at that path.
[[nodiscard]] std::optional<TextPosition> value_position(std::string_view text, std::string_view path);

}  // namespace trovalen::catalog
