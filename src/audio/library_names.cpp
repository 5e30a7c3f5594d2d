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

std::string_view sound_extension(SoundFormat format) {
  switch (format) {
    case SoundFormat::mp3: return "mp3";
    case SoundFormat::ogg: return "ogg";
    case SoundFormat::wav: break;
  }
  return "wav";
}

std::string_view sound_mime_type(SoundFormat format) {
  switch (format) {
    case SoundFormat::mp3: return "audio/mpeg";
    case SoundFormat::ogg: return "audio/ogg";
    case SoundFormat::wav: break;
  }
  return "audio/wav";
}

std::optional<SoundFormat> sound_format_of(std::string_view extension) {
  std::string lower = ascii_lower(extension);
  if (lower == "mp3") return SoundFormat::mp3;
  if (lower == "ogg") return SoundFormat::ogg;
  if (lower == "wav") return SoundFormat::wav;
  return std::nullopt;
}

std::optional<SoundFormat> sniff_sound_format(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.starts_with("ID3")) return SoundFormat::mp3;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF) {
    auto second = static_cast<unsigned char>(bytes[1]);
    if (second == 0xFB || second == 0xFA || second == 0xF3 || second == 0xF2) return SoundFormat::mp3;
  }
  if (bytes.size() >= 4 && bytes.starts_with("OggS")) return SoundFormat::ogg;
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WAVE") return SoundFormat::wav;
  return std::nullopt;
}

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
