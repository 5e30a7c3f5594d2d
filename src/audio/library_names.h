// The names shared by the sound and media libraries: sound formats with their signatures and
// MIME types, the library file names drawn from random identifiers, and the cleaning of the
// display names that the streamer chooses.
#pragma once

#include "base/media_files.h"
#include "presets/checks.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::audio {

// The sound formats with their names and signatures (base/media_files.h).
using ::trovalen::sniff_sound_format;
using ::trovalen::sound_extension;
using ::trovalen::sound_format_of;
using ::trovalen::sound_mime_type;
using ::trovalen::SoundFormat;

// "s-" + 16 lower-case hexadecimal digits + ".mp3", ".ogg" or ".wav", nothing else.
using presets::is_library_sound_name;

// The sort key of a display name.
[[nodiscard]] std::string lower_display_name(std::string_view name);

// Sorts library items (with `name` and `file`) as the libraries list them: by the Unicode
// lower-case form of the display name, byte by byte, then by file name; stable.
template <class Item>
void sort_by_display_name(std::vector<Item>& items) {
  std::vector<std::pair<std::string, Item>> keyed;
  keyed.reserve(items.size());
  for (Item& item : items) keyed.emplace_back(lower_display_name(item.name), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.file < b.second.file;
  });
  items.clear();
  for (auto& [key, item] : keyed) items.push_back(std::move(item));
}
// The 32 lower-case hexadecimal digits of a new random version-4 UUID.
[[nodiscard]] std::string new_uuid_hex();

// The extension of a path's last component as the libraries read it: the text after its last
// ".", none when the component is missing or "..", has no "." or only a leading one.
[[nodiscard]] std::optional<std::string> file_extension_of(std::string_view file_name);
// The last component without that extension (the whole component when it has none).
[[nodiscard]] std::string file_stem_of(std::string_view file_name);

// A display name: sanitised and cut to 240 characters, words joined by single spaces, the first
// 60 characters kept, trimmed; none when nothing is left.
[[nodiscard]] std::optional<std::string> clean_library_name(std::string_view text);

}  // namespace trovalen::audio
