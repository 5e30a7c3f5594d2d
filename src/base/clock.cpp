#include "base/clock.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace trovalen {

std::uint64_t SystemClock::now_ms() const {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Date SystemClock::today() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  tzset();  // pick up a change of time zone made while the program runs
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday)};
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
