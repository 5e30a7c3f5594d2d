#include "custom_games/placeholders.h"

#include "base/text.h"
#include "catalog/render.h"
#include "custom_games/internal/text_rules.h"

#include <fmt/format.h>

namespace trovalen::custom_games {

std::string resolve_custom_placeholder(const PlaceholderValues& values, std::string_view name) {
  const std::string lower = ascii_lower(name);
  if (lower == "pseudo" || lower == "nickname") return values.nickname;
  if (lower == "username") return values.username;
  if (lower == "cadeau") return values.gift;
  if (lower == "message") return values.message;
  if (lower == "avatar" || lower == "userpicture") return values.avatar;
  if (lower == "quantite") return std::to_string(values.quantity);
  if (lower == "diamants") return std::to_string(values.diamonds);
  return {};
}

std::string json_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string text_or_default(std::string_view text, std::string_view fallback) {
  std::string cleaned = sanitize_text(text, 64);
  if (cleaned.find_first_not_of('.') == std::string::npos) return std::string(fallback);
  return cleaned;
}

std::string body_placeholder_value(const PlaceholderValues& values, std::string_view name) {
  return json_escape_text(resolve_custom_placeholder(values, name));
}

std::string address_placeholder_value(const PlaceholderValues& values, std::string_view name) {
  return catalog::encode_url_component(resolve_custom_placeholder(values, name));
}

std::string check_placeholder_value(std::string_view) { return "x"; }

}  // namespace trovalen::custom_games
