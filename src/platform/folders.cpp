#include "platform/folders.h"

#include "base/text.h"

#include <string>

namespace trovalen::platform {
namespace {

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 < 0x80) {
      ++i;
      continue;
    } else if (b0 >= 0xC2 && b0 < 0xE0) {
      need = 1;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
      need = 2;
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 < 0xF5) {
      need = 3;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (s.size() - i <= need) return false;
    for (std::size_t k = 1; k <= need; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
    }
    i += need + 1;
  }
  return true;
}

bool is_onedrive_component(std::string_view component) {
  if (!valid_utf8(component)) return false;  // a component that is not text cannot match
  const std::string lower = ascii_lower(component);
  return lower == "onedrive" || lower.starts_with("onedrive -") || lower.starts_with("onedrive-");
}

}  // namespace

bool in_onedrive_folder(const std::filesystem::path& path) {
  // Components are split on both separators so that a Windows path given as text is judged the
  // same way on every system.
  const std::string text = path.string();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    if (is_onedrive_component(std::string_view(text).substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::filesystem::path> log_folder() {
  auto folder = app_data_dir();
  if (!folder) return std::nullopt;
  return *folder / "logs";
}

}  // namespace trovalen::platform
