// The floating dock's preferences: where its window was and how large, how the dock page looks,
// the lock, the window's stacking and capture settings, the shortcut that toggles the lock, and
// whether the window was open. Kept in "dock-float.json"; everything here works on values only.
#pragma once

#include "base/json.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace trovalen::dock_float {

inline constexpr std::string_view kDefaultShortcut = "Ctrl+Shift+D";
inline constexpr std::string_view kPrefsFileName = "dock-float.json";

struct FloatPrefs {
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::uint8_t opacity = 100;
  std::uint16_t zoom = 100;
  bool locked = false;
  bool always_on_top = true;
  bool hide_from_capture = true;
  std::string shortcut{kDefaultShortcut};
  bool open = false;

  friend bool operator==(const FloatPrefs&, const FloatPrefs&) = default;
};

// Reads the text of "dock-float.json" (an object with the keys in any order, or an array of the
// values in the written order); a parse error with its line and column.
[[nodiscard]] std::expected<FloatPrefs, json::ParseError> load_float_prefs(std::string_view text);

// Brings every value into its range: opacity 0..100, zoom 80..150, width 220..3000, height
// 160..3000, a position kept only whole and inside -29999..99999, a shortcut that parses.
[[nodiscard]] FloatPrefs normalize_float_prefs(FloatPrefs prefs);

// The canonical form of a shortcut text ("Ctrl+Shift+D"), or the French message for the user.
[[nodiscard]] std::expected<std::string, std::string> parse_dock_shortcut(std::string_view text);

// The text the global-shortcut service is given: "Win" becomes "Super".
[[nodiscard]] std::string shortcut_service_text(std::string_view canonical);

// The file's text: the eleven keys in their fixed order, two-space indent, null for an absent
// position or size.
[[nodiscard]] std::string float_prefs_text(const FloatPrefs& prefs);

// Writes "dock-float.json" at `path` through the store writer (the previous version kept).
[[nodiscard]] std::expected<void, std::error_code> write_float_prefs(const std::filesystem::path& path,
                                                                     const FloatPrefs& prefs);

// "dock-float.json" read at start through the stores' loading (a damaged file set aside, its
// backup taken back and written back), normalised; the notice for the start-up warnings.
struct LoadedFloatPrefs {
  FloatPrefs prefs;
  std::optional<std::string> notice;
};
[[nodiscard]] LoadedFloatPrefs load_float_prefs_file(const std::filesystem::path& path);

}  // namespace trovalen::dock_float
