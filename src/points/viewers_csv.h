// The viewers CSV export: every viewer of a period's points and taps boards, one line each, for
// spreadsheet software (UTF-8 with its byte-order mark, ";" between fields, CR LF).
#pragma once

#include "points/board.h"
#include "points/profiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::points {

// A field: quoted (inner quotes doubled) when it holds ";", a double quote, CR or LF. A field
// that a spreadsheet would run as a formula (starting with =, +, -, @, a tab or CR) is written
// with an apostrophe in front, and quoted.
[[nodiscard]] std::string csv_field(std::string_view text);

// The instant in the computer's time zone as "%Y-%m-%d %H:%M" (seconds dropped); empty when out
// of the calendar's range.
[[nodiscard]] std::string format_local_minute(std::uint64_t unix_ms);

// One viewer of the export.
struct CsvViewer {
  Viewer viewer;
  std::uint64_t points = 0;
  std::uint64_t taps = 0;
  std::optional<ViewerProfile> profile;
};

// The viewers of both boards' rows (points first; a viewer on both keeps the points board's
// viewer), in the export's order: points, then taps (larger first), then nick, then id.
[[nodiscard]] std::vector<CsvViewer> merge_csv_viewers(const std::vector<BoardRow>& points,
                                                       const std::vector<BoardRow>& taps);

// The whole file's bytes.
[[nodiscard]] std::string viewers_csv_text(const std::vector<CsvViewer>& viewers);

}  // namespace trovalen::points
