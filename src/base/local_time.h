// Local calendar time: the rules of one time zone (the computer's, a named one for tests, or a
// fixed offset), turning instants into local dates and times and local times back into instants
// across daylight-saving changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {

// A local date and time of day (milliseconds since local midnight).
struct LocalDateTime {
  std::chrono::year_month_day date;
  std::chrono::milliseconds time_of_day{0};
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class LocalZone {
 public:
  // The computer's zone: the one TZ names when it names a known zone, else the system's, else UTC.
  static LocalZone system();
  // A zone of the time-zone database ("Europe/Paris"); nothing when it is not known.
  static std::optional<LocalZone> named(std::string_view name);
  // A zone that is always `offset` ahead of UTC.
  static LocalZone fixed(std::chrono::minutes offset);

  // The local date and time of an instant in Unix milliseconds; nothing when its date cannot be
  // represented.
  [[nodiscard]] std::optional<LocalDateTime> local(std::int64_t unix_ms) const;
  // The instant of a local date and time: the earlier one when the local time occurs twice (clocks
  // set back), nothing when it does not occur (clocks set forward) or cannot be represented.
  [[nodiscard]] std::optional<std::int64_t> instant(std::chrono::year_month_day date,
                                                    std::chrono::milliseconds time_of_day) const;
  // The zone's name, or the offset written "+01:00".
  [[nodiscard]] std::string name() const;

 private:
  LocalZone() = default;
  const void* zone_ = nullptr;  // a zone of the time-zone database; none: the fixed offset
  std::chrono::minutes offset_{0};
};

// "%Y-%m-%d" of the local day of an instant; "1970-01-01" when that date cannot be represented.
[[nodiscard]] std::string local_day_key(const LocalZone& zone, std::int64_t unix_ms);

// When the local day after that of `unix_ms` begins: local midnight of the next day (the earlier
// instant when it occurs twice; when it does not occur, 01:00, then 02:00, then 03:00); `unix_ms`
// plus one day when none occurs, the dates cannot be represented, or the instant is not later.
[[nodiscard]] std::int64_t next_local_day_start_ms(const LocalZone& zone, std::int64_t unix_ms);

}  // namespace trovalen
