#include "base/clock.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace trovalen {

std::uint64_t SystemClock::now_ms() const {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Date SystemClock::today() const {
  // The live path asks for the date at every event, and reading the time-zone rules checks the
  // zone's file each time (a file-system call under the C library's lock): each thread keeps its
  // last answer for the rest of that second, while the TZ variable stays the same. A change of
  // zone is still seen within a second, a change of TZ at once.
  struct Answer {
    std::time_t second = -1;
    std::string tz;
    bool tz_set = false;
    Date date;
  };
  thread_local Answer last;
  const std::time_t now = std::time(nullptr);
  const char* tz = std::getenv("TZ");
  if (now == last.second && (tz != nullptr) == last.tz_set && (tz == nullptr || last.tz == tz)) return last.date;
  std::tm local{};
  tzset();  // pick up a change of time zone made while the program runs
  localtime_r(&now, &local);
  last.second = now;
  last.tz_set = tz != nullptr;
  last.tz = tz != nullptr ? tz : "";
  last.date = Date{local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday)};
  return last.date;
}

Date utc_date_of(std::int64_t unix_ms) {
  using namespace std::chrono;
  auto days = floor<std::chrono::days>(sys_time<milliseconds>(milliseconds(unix_ms)));
  year_month_day ymd{days};
  return Date{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

LocalZone SystemClock::zone() const { return LocalZone::system(); }

Date ManualClock::today() const {
  const auto local = zone_.local(static_cast<std::int64_t>(now_ms_.load()));
  if (!local) return Date{};
  return Date{static_cast<int>(local->date.year()), static_cast<unsigned>(local->date.month()),
              static_cast<unsigned>(local->date.day())};
}

std::string date_key(const Date& date) { return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day); }

std::string today_key(const DayClock& clock) { return date_key(clock.today()); }

}  // namespace trovalen
