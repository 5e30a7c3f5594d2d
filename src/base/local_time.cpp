#include "base/local_time.h"

#include "base/days.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <cstdlib>
#include <exception>

namespace trovalen {
namespace {

using std::chrono::milliseconds;

const date::time_zone* zone_of(const void* zone) { return static_cast<const date::time_zone*>(zone); }

// The days of the calendar that std::chrono::year can hold.
constexpr std::int64_t kFirstDay = std::chrono::sys_days{std::chrono::year{-32767} / 1 / 1}.time_since_epoch().count();
constexpr std::int64_t kLastDay = std::chrono::sys_days{std::chrono::year{32767} / 12 / 31}.time_since_epoch().count();

std::optional<LocalDateTime> split(std::int64_t local_ms) {
  const std::int64_t day = local_ms >= 0 ? local_ms / 86'400'000 : -((-local_ms + 86'399'999) / 86'400'000);
  if (day < kFirstDay || day > kLastDay) return std::nullopt;
  const std::chrono::sys_days days{std::chrono::days{day}};
  return LocalDateTime{std::chrono::year_month_day{days}, milliseconds{local_ms - day * 86'400'000}};
}

}  // namespace

LocalZone LocalZone::system() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string_view name = tz;
    if (name.front() == ':') name.remove_prefix(1);
    if (auto zone = named(name)) return *zone;
  }
  try {
    LocalZone zone;
    zone.zone_ = date::current_zone();
    return zone;
  } catch (const std::exception&) {
    return fixed(std::chrono::minutes{0});
  }
}

std::optional<LocalZone> LocalZone::named(std::string_view name) {
  try {
    LocalZone zone;
    zone.zone_ = date::locate_zone(name);
    return zone;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

LocalZone LocalZone::fixed(std::chrono::minutes offset) {
  LocalZone zone;
  zone.offset_ = offset;
  return zone;
}

std::string LocalZone::name() const {
  if (zone_ != nullptr) return std::string(zone_of(zone_)->name());
  const auto minutes = offset_.count();
  return fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', std::abs(minutes) / 60, std::abs(minutes) % 60);
}

std::optional<LocalDateTime> LocalZone::local(std::int64_t unix_ms) const {
  // Beyond the calendar's years the instant has no date; this also keeps the sums below in range.
  if (unix_ms < kFirstDay * 86'400'000 || unix_ms > (kLastDay + 1) * 86'400'000) return std::nullopt;
  if (zone_ == nullptr) return split(unix_ms + offset_.count() * 60'000);
  try {
    const date::sys_time<milliseconds> instant{milliseconds{unix_ms}};
    const auto local = zone_of(zone_)->to_local(instant);
    return split(local.time_since_epoch().count());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::int64_t> LocalZone::instant(std::chrono::year_month_day date, milliseconds time_of_day) const {
  if (!date.ok()) return std::nullopt;
  const std::int64_t day = std::chrono::sys_days{date}.time_since_epoch().count();
  if (day < kFirstDay || day > kLastDay) return std::nullopt;
  const std::int64_t local_ms = day * 86'400'000 + time_of_day.count();
  if (zone_ == nullptr) return local_ms - offset_.count() * 60'000;
  try {
    const date::local_time<milliseconds> local{milliseconds{local_ms}};
    const date::local_info info = zone_of(zone_)->get_info(local);
    switch (info.result) {
      case date::local_info::unique:
      case date::local_info::ambiguous:
        // Of two instants, the earlier one: the offset in force before the clocks went back.
        return local_ms - std::chrono::duration_cast<milliseconds>(info.first.offset).count();
      case date::local_info::nonexistent: return std::nullopt;
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string local_day_key(const LocalZone& zone, std::int64_t unix_ms) {
  const auto local = zone.local(unix_ms);
  if (!local) return "1970-01-01";
  return day_key(local->date);
}

std::int64_t next_local_day_start_ms(const LocalZone& zone, std::int64_t unix_ms) {
  const std::int64_t fallback = unix_ms > INT64_MAX - 86'400'000 ? INT64_MAX : unix_ms + 86'400'000;
  const auto local = zone.local(unix_ms);
  if (!local) return fallback;
  const std::chrono::year_month_day next{std::chrono::sys_days{local->date} + std::chrono::days{1}};
  for (int hour = 0; hour <= 3; ++hour) {
    if (auto start = zone.instant(next, std::chrono::hours{hour})) {
      return *start > unix_ms ? *start : fallback;
    }
  }
  return fallback;
}

}  // namespace trovalen
