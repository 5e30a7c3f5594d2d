#include "base/base64.h"

#include <cstddef>
#include <cstdint>

namespace trovalen {
namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::size_t padding = 0;
  if (text.ends_with("==")) {
    padding = 2;
  } else if (text.ends_with('=')) {
    padding = 1;
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      int value = 0;
      if (last && i >= 4 - padding) {
        if (c != '=') return std::nullopt;
      } else {
        value = base64_value(c);
        if (value < 0) return std::nullopt;
      }
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    const std::size_t bytes = last ? 3 - padding : 3;
    // Canonical form: the bits that padding leaves over are zero.
    if (last && padding > 0 && (group & ((1u << (8 * padding)) - 1)) != 0) {
      return std::nullopt;
    }
    for (std::size_t i = 0; i < bytes; ++i) {
      out.push_back(static_cast<char>((group >> (16 - 8 * i)) & 0xFF));
    }
  }
  return out;
}

}  // namespace trovalen
