// The values that fill a custom game's web-hook templates for one job, and the three ways a
// value is written into a template: escaped for a JSON body, percent-encoded for an address, and
// a neutral "x" for the check that a value changes neither the server nor the path depth.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trovalen::custom_games {

// The values of one job, taken from the event that triggered it.
struct PlaceholderValues {
  std::string nickname;
  std::string gift;
  std::string message;
  std::string avatar;
  std::string username;
  std::uint64_t diamonds = 0;
  std::uint32_t quantity = 0;
};

// The value of a placeholder name (ASCII case ignored); the empty text for an unknown name.
[[nodiscard]] std::string resolve_custom_placeholder(const PlaceholderValues& values, std::string_view name);

// The text as it stands between the quotes of a JSON string.
[[nodiscard]] std::string json_escape_text(std::string_view text);

// The text cleaned to at most 64 characters; `fallback` when that leaves nothing or only dots.
[[nodiscard]] std::string text_or_default(std::string_view text, std::string_view fallback);

// The value functions of the template filling.
[[nodiscard]] std::string body_placeholder_value(const PlaceholderValues& values, std::string_view name);
[[nodiscard]] std::string address_placeholder_value(const PlaceholderValues& values, std::string_view name);
[[nodiscard]] std::string check_placeholder_value(std::string_view name);

}  // namespace trovalen::custom_games
