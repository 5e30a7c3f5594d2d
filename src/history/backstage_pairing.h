// The rows of an analytics export read (day, start time, impressions, views, duration) and paired
// with the recorded lives by day and start time: the closest pairs first, at most 120 minutes
// apart, a row without a time paired only when its day holds exactly one live. A pure
// computation over the file's bytes, the column choice and a snapshot of the lives.
#pragma once

#include "base/json.h"
#include "base/local_time.h"
#include "history/backstage_reader.h"
#include "history/history_store.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trovalen::history {

inline constexpr std::int64_t kPairingMaxMinutes = 120;
inline constexpr std::int64_t kPairingByDayOnly = (std::int64_t{1} << 62) - 1;
inline constexpr std::uint64_t kMaxBackstageCount = 1'000'000'000;

// A time of day read from a cell.
struct TimeOfDay {
  unsigned hours = 0;
  unsigned minutes = 0;
  unsigned seconds = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

struct DateTimeCell {
  std::chrono::year_month_day date;
  std::optional<TimeOfDay> time;
  friend bool operator==(const DateTimeCell&, const DateTimeCell&) = default;
};

// A day (year first, or day first, or month first when that is no date), maybe with a time.
[[nodiscard]] std::optional<DateTimeCell> parse_date_time(std::string_view cell);
// "20:15", "20h15", "8 PM", "08:15:30", "20:15:00.000", "8.30 pm" (20:00).
[[nodiscard]] std::optional<TimeOfDay> parse_time(std::string_view cell);
// A count from 0 to 1,000,000,000: thousands separators, "1,5K", "2.35M"; a placeholder ("—",
// "N/A") is no value; the error when the cell is no count.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, std::monostate> parse_count(std::string_view cell);
// A duration in milliseconds: "1:02:03", "2 h 05 min", "45 minutes"; nothing when unreadable.
[[nodiscard]] std::optional<std::uint64_t> parse_duration(std::string_view cell);

struct PreviewRow {
  std::uint64_t line = 0;
  std::optional<std::string> date;  // "%Y-%m-%d"
  std::optional<std::string> time;  // "%H:%M"
  std::optional<std::uint64_t> impressions;
  std::optional<std::uint64_t> views;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::string> zeza_id;
  std::optional<std::int64_t> zeza_started_ms;
  std::optional<std::uint64_t> current_impressions;
  std::optional<std::uint64_t> current_backstage_views;
  bool conflict = false;
  std::optional<std::string> problem;
};

struct BackstagePreview {
  std::vector<std::string> headers;
  Mapping mapping;
  std::optional<std::string> missing;
  std::vector<PreviewRow> rows;
  std::uint32_t matched = 0;
  std::uint32_t conflicts = 0;
  std::uint32_t unmatched = 0;
};

// Reads the export and pairs its rows with `lives` (a snapshot, newest first), the lives' starts
// taken in `zone`; the French error of a file that cannot be read as an export.
[[nodiscard]] std::expected<BackstagePreview, std::string> analyse_backstage(std::string_view bytes,
                                                                             const std::optional<Mapping>& mapping,
                                                                             const std::vector<SharedRecord>& lives,
                                                                             const LocalZone& zone);

[[nodiscard]] json::Json preview_json(const BackstagePreview& preview);

}  // namespace trovalen::history
