#include "catalog/paths.h"

#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::catalog {

namespace {

bool is_placeholder_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The code point starting at `i` and its length in bytes; a broken sequence counts as one byte.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) {
  auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (i + n > text.size()) return {b, 1};
  if (n == 1) return {b, 1};
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    auto cont = static_cast<unsigned char>(text[i + k]);
    if ((cont & 0xC0) != 0x80) return {b, 1};
    c = (c << 6) | (cont & 0x3F);
  }
  return {c, n};
}

// The White_Space property of Unicode.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_safe_relative_path(std::string_view path) {
  path = trim_white_space(path);
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (trim_white_space(path.substr(start, end - start)) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<OwnDataPath> parse_own_data_path(std::string_view text) {
  std::size_t slash = text.find('\\');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view prefix = text.substr(0, slash);
  OwnDataPath result;
  std::size_t count = 1;
  if (prefix == "%APPDATA%") {
    result.base = OwnDataBase::appdata;
  } else if (prefix == "%LOCALAPPDATA%") {
    result.base = OwnDataBase::localappdata;
  } else if (prefix == "%LOCALLOW%") {
    result.base = OwnDataBase::locallow;
    count = 2;
  } else {
    return std::nullopt;
  }
  std::string_view rest = text.substr(slash + 1);
  std::size_t start = 0;
  while (true) {
    std::size_t end = rest.find('\\', start);
    result.parts.emplace_back(rest.substr(start, end == std::string_view::npos ? rest.size() - start : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (result.parts.size() != count) return std::nullopt;
  for (const auto& part : result.parts) {
    std::string_view trimmed = trim_white_space(part);
    if (trimmed.empty() || trimmed.size() != part.size() || part == "." || part == "..") return std::nullopt;
    if (part.find_first_of(std::string_view("\0\"%*/:<>?|", 10)) != std::string::npos) return std::nullopt;
  }
  if (ascii_lower(result.parts.back()).find("pemblor") == std::string::npos) return std::nullopt;
  return result;
}

std::expected<std::optional<std::uint32_t>, std::string> parse_delay_line(std::string_view line) {
  auto words = split_words(line);
  if (words.empty() || words.front() != "delay") return std::nullopt;
  auto digits_only = [](std::string_view w) {
    return !w.empty() && w.size() <= 9 && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (words.size() != 2 || !digits_only(words[1])) {
    return std::unexpected(fmt::format(
        "ligne de pause invalide {} : attendu `delay <millisecondes>` (chiffres seulement)", quoted_text(line)));
  }
  std::uint32_t ms = 0;
  for (char c : words[1]) ms = ms * 10 + static_cast<std::uint32_t>(c - '0');
  if (ms > kMaxDelayMs) return std::unexpected(fmt::format("pause de {} ms trop longue ({} ms max)", ms, kMaxDelayMs));
  return ms;
}

std::vector<std::string> placeholder_names(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') continue;
    std::size_t j = i + 1;
    while (j < text.size() && is_placeholder_char(text[j])) ++j;
    if (j > i + 1 && j < text.size() && text[j] == '}') {
      names.emplace_back(text.substr(i + 1, j - i - 1));
      i = j;
    }
  }
  return names;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < text.size()) {
    auto [c, n] = code_point_at(text, i);
    if (is_white_space(c)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

}  // namespace trovalen::catalog
