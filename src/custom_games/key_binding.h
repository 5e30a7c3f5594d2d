// The key notation the streamer types for a key action ("Ctrl+Shift+A", "F5", "Num1", or the raw
// "KEY_lctrl KEY_a"), checked and turned into its canonical label and the key-press notation.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace trovalen::custom_games {

struct KeyBinding {
  std::string label;  // "Ctrl+Shift+A"; the raw notation itself for a raw binding
  std::string keys;   // "KEY_lctrl KEY_lshift KEY_a"
  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

[[nodiscard]] std::expected<KeyBinding, std::string> parse_key_binding(std::string_view text);

}  // namespace trovalen::custom_games
