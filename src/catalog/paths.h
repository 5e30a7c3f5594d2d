// The small text rules the catalogues share: relative paths inside a game folder, the folders of
// an own game's data, pause lines of RCON command lists, placeholders of templates, and the
// quoted form in which messages show a value.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::catalog {

// Whether a path stays inside the folder it is relative to: not blank, no leading "/" or
// backslash, no ":" anywhere, no ".." part (split at "/" and backslash, parts trimmed).
[[nodiscard]] bool is_safe_relative_path(std::string_view path);

// The folder below which an own game keeps its data.
enum class OwnDataBase { appdata, localappdata, locallow };

// An own game's data folder: its base and its parts (one, or company and product for locallow).
struct OwnDataPath {
  OwnDataBase base = OwnDataBase::appdata;
  std::vector<std::string> parts;

  bool operator==(const OwnDataPath&) const = default;
};

// Reads "%APPDATA%\<dir>", "%LOCALAPPDATA%\<dir>" or "%LOCALLOW%\<company>\<product>" whose last
// part names the maker; nothing for any other text.
[[nodiscard]] std::optional<OwnDataPath> parse_own_data_path(std::string_view text);

// A pause of an RCON command list ("delay <ms>"): the milliseconds, nothing for a line that is
// not a pause, or the French error of a malformed one.
[[nodiscard]] std::expected<std::optional<std::uint32_t>, std::string> parse_delay_line(std::string_view line);

// The longest pause a command list may hold.
inline constexpr std::uint32_t kMaxDelayMs = 60000;

// The names of the placeholders ("{name}", name of ASCII letters, digits and "_") of a template,
// in order of appearance, repeats kept.
[[nodiscard]] std::vector<std::string> placeholder_names(std::string_view text);

// The words of a text, split at Unicode white space.
[[nodiscard]] std::vector<std::string_view> split_words(std::string_view text);

}  // namespace trovalen::catalog
