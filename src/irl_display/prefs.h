// What the IRL display remembers between runs ("irl-display.json"), the monitors it can cover,
// and how the saved monitor is found again after monitors were plugged, unplugged or renumbered.
#pragma once

#include "base/json.h"
#include "desktop_kit/window_port.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace trovalen::irl_display {

inline constexpr std::string_view kPrefsFileName = "irl-display.json";

struct IrlPrefs {
  bool on = false;
  std::uint64_t monitor = 0;  // index in the monitor list at the time of the choice
  std::string monitor_name;   // the platform's name then; empty: never chosen or unnamed
  friend bool operator==(const IrlPrefs&, const IrlPrefs&) = default;
};

// The file's text: each key may be missing, others are skipped; a repeated key, a wrong type
// (null included) or a negative or fractional `monitor` make it unreadable.
[[nodiscard]] std::expected<IrlPrefs, json::ParseError> load_irl_prefs(std::string_view text);
[[nodiscard]] std::string irl_prefs_text(const IrlPrefs& prefs);
[[nodiscard]] std::expected<void, std::error_code> save_irl_prefs(const std::filesystem::path& path,
                                                                  const IrlPrefs& prefs);

// "irl-display.json" read at start through the stores' loading; the notice for the start-up warnings.
struct LoadedIrlPrefs {
  IrlPrefs prefs;
  std::optional<std::string> notice;
};
[[nodiscard]] LoadedIrlPrefs load_irl_prefs_file(const std::filesystem::path& path);

struct MonitorInfo {
  std::uint64_t index = 0;
  std::string name;
  std::uint32_t width = 0;  // physical pixels
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool primary = false;
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};
[[nodiscard]] boost::json::value monitor_to_json(const MonitorInfo& monitor);

// The monitors in the platform's order; empty without a port or when the query fails. Marked
// primary: the one at the primary monitor's position.
[[nodiscard]] std::vector<MonitorInfo> list_monitors(desktop_kit::WindowPort* port);

// The saved name first (byte for byte, first match), then the saved index, then the primary
// monitor, then the first; "Aucun écran détecté." without any.
[[nodiscard]] std::expected<MonitorInfo, std::string> choose_irl_monitor(const IrlPrefs& prefs,
                                                                         const std::vector<MonitorInfo>& monitors);

}  // namespace trovalen::irl_display
