#include "audio/library_names.h"

#include "base/text.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <array>

namespace trovalen::audio {
namespace {

// Decodes one UTF-8 sequence starting at `i` (valid input assumed: the text comes from the
// sanitiser); returns its length in bytes.
std::size_t utf8_length_at(std::string_view text, std::size_t i) {
  auto lead = static_cast<unsigned char>(text[i]);
  std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(n, text.size() - i);
}

bool is_space_at(std::string_view text, std::size_t i, std::size_t n) {
  // The sanitiser leaves no control characters but tabs and line breaks are gone too; the white
  // space that remains inside a name is Unicode white space, which trim_white_space knows.
  return trim_white_space(text.substr(i, n)).empty();
}

}  // namespace

std::string lower_display_name(std::string_view name) { return to_lower_unicode(name); }

std::string new_uuid_hex() {
  thread_local boost::uuids::random_generator generator;
  boost::uuids::uuid id = generator();
  static constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string out;
  out.reserve(32);
  for (std::uint8_t byte : id) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
  }
  return out;
}

std::optional<std::string> file_extension_of(std::string_view file_name) {
  if (file_name.empty() || file_name == "..") return std::nullopt;
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(file_name.substr(dot + 1));
}

std::string file_stem_of(std::string_view file_name) {
  if (file_name == "..") return {};
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(file_name);
  return std::string(file_name.substr(0, dot));
}

std::optional<std::string> clean_library_name(std::string_view text) {
  // Tabs and line breaks separate words: they become spaces before the sanitiser drops the
  // control characters.
  std::string spaced(text);
  for (char& c : spaced) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = ' ';
  }
  std::string clean = sanitize_text(spaced, 240);
  std::string joined;
  bool pending_space = false;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < clean.size() && chars < 60;) {
    std::size_t n = utf8_length_at(clean, i);
    if (is_space_at(clean, i, n)) {
      pending_space = !joined.empty();
    } else {
      if (pending_space) {
        joined.push_back(' ');
        ++chars;
        pending_space = false;
        if (chars >= 60) break;
      }
      joined.append(clean, i, n);
      ++chars;
    }
    i += n;
  }
  std::string_view trimmed = trim_white_space(joined);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace trovalen::audio
