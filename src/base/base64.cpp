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

void append_base64(std::string& out, std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.reserve(out.size() + 4 * ((bytes.size() + 2) / 3));
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 16) |
                                (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 8) |
                                std::uint32_t{static_cast<unsigned char>(bytes[at + 2])};
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(group >> shift) & 0x3F]);
  }
  const std::size_t left = bytes.size() - at;
  if (left == 0) return;
  std::uint32_t group = std::uint32_t{static_cast<unsigned char>(bytes[at])} << 16;
  if (left == 2) group |= std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 8;
  out.push_back(kAlphabet[(group >> 18) & 0x3F]);
  out.push_back(kAlphabet[(group >> 12) & 0x3F]);
  out.push_back(left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
  out.push_back('=');
}

std::string encode_base64(std::string_view bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

}  // namespace trovalen
