#include "platform/hosts_file.h"

#include "base/text.h"

#include <algorithm>
#include <cctype>

namespace trovalen::platform {
namespace {

bool valid_utf8_line(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0 || i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

bool hosts_maps_name(std::string_view hosts_bytes, std::string_view name) {
  std::string_view rest = hosts_bytes;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (!valid_utf8_line(line)) continue;
    bool first = true;
    bool loopback = false;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      std::size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (start == i) break;
      std::string_view word = line.substr(start, i - start);
      if (first) {
        loopback = word == "127.0.0.1";
        first = false;
        if (!loopback) break;
      } else if (ascii_iequals(word, name)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace trovalen::platform
