#include "sharing/codes.h"

#include "base/text.h"

#include <algorithm>

namespace trovalen::sharing {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_percent(std::string& out, unsigned char c) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

}  // namespace

bool is_share_id(std::string_view text) noexcept {
  return text.size() == 8 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_share_code(std::string_view text) noexcept {
  return text.size() == 8 && std::all_of(text.begin(), text.end(),
                                         [](char c) { return kShareCodeAlphabet.find(c) != std::string_view::npos; });
}

std::optional<std::string> normalize_share_code(std::string_view text) {
  std::string upper = to_upper_unicode(trim_white_space(text));
  std::string_view rest = upper;
  if (const auto at = rest.rfind("/S/"); at != std::string_view::npos) rest = rest.substr(at + 3);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // Inner white space of any kind becomes one space, which goes with the hyphens.
  const std::string spaced = collapse_white_space(rest);
  std::string code;
  code.reserve(spaced.size());
  for (char c : spaced) {
    if (c != ' ' && c != '-') code += c;
  }
  if (code.size() == 11 && code.starts_with("SCN")) code.erase(0, 3);
  if (!is_share_code(code)) return std::nullopt;
  return code;
}

std::string form_encode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (c == ' ') {
      out += '+';
    } else if (c == '*' || (c != '~' && is_unreserved(c))) {
      out += static_cast<char>(c);
    } else {
      append_percent(out, c);
    }
  }
  return out;
}

std::string percent_encode_segment(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (is_unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      append_percent(out, c);
    }
  }
  return out;
}

}  // namespace trovalen::sharing
