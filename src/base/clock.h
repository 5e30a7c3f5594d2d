// The current time for the whole application, behind small interfaces so that code can be
// tested with a clock it controls.
#pragma once

#include "base/local_time.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace trovalen {

// The current instant in Unix milliseconds.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t now_ms() const = 0;
};

// A calendar date without time zone.
struct Date {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  friend bool operator==(const Date&, const Date&) = default;
};

// Today's date in the computer's local time zone, and that zone's rules.
class DayClock {
 public:
  virtual ~DayClock() = default;
  virtual Date today() const = 0;
  // The time zone the dates are in.
  virtual LocalZone zone() const = 0;
};

// The system's clocks: wall-clock time, and the local date under the time-zone rules in force
// (read again at most once a second, and at once when TZ changes).
class SystemClock final : public Clock, public DayClock {
 public:
  std::uint64_t now_ms() const override;
  Date today() const override;
  LocalZone zone() const override;
};

// A clock that tests move by hand; its local date follows its time in a fixed offset from UTC, or
// in a named zone.
class ManualClock final : public Clock, public DayClock {
 public:
  explicit ManualClock(std::uint64_t now_ms = 0, std::int64_t utc_offset_minutes = 0)
      : now_ms_(now_ms), zone_(LocalZone::fixed(std::chrono::minutes{utc_offset_minutes})) {}
  ManualClock(std::uint64_t now_ms, LocalZone zone) : now_ms_(now_ms), zone_(zone) {}
  std::uint64_t now_ms() const override { return now_ms_.load(); }
  Date today() const override;
  LocalZone zone() const override { return zone_; }
  void set(std::uint64_t now_ms) { now_ms_.store(now_ms); }
  void advance(std::uint64_t ms) { now_ms_.fetch_add(ms); }

 private:
  std::atomic<std::uint64_t> now_ms_;
  LocalZone zone_;
};

// The date of a Unix time in milliseconds, in UTC.
Date utc_date_of(std::int64_t unix_ms);

// "%Y-%m-%d" of a date: the key under which day-based data is filed.
std::string date_key(const Date& date);

// Today's key from a day clock.
std::string today_key(const DayClock& clock);

}  // namespace trovalen
