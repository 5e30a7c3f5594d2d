// The names of the keys and mouse buttons that the keyboard capture reports: the physical key
// positions of the W3C KeyboardEvent `code` values, from set-1 scan codes, and seven mouse names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace trovalen::keyboard {

// The 112 names, every one a static text.
std::span<const std::string_view> key_names();
[[nodiscard]] bool is_known_key_name(std::string_view name);
// The static copy of a known name (held keys keep static names); nothing for another text.
[[nodiscard]] std::optional<std::string_view> static_key_name(std::string_view name);

// One keyboard report as the input sink reads it.
struct KeyReport {
  std::uint16_t make_code = 0;  // set-1 scan code
  bool e0 = false;              // the E0 prefix
  bool e1 = false;              // the E1 prefix (Pause)
  std::uint16_t vkey = 0;       // the virtual key, 0 when the sink has none
  bool key_break = false;       // a release
};

// The name of a report's key: Pause and NumLock by their virtual keys, then the E0 or the plain
// scan-code table; nothing for a key without a name.
[[nodiscard]] std::optional<std::string_view> key_name_of(const KeyReport& report);

// The virtual key that the safety check asks about for a held key (0: skip it).
[[nodiscard]] std::uint16_t check_vkey_of(std::string_view name, std::uint16_t stored_vkey);

}  // namespace trovalen::keyboard
