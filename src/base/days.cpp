#include "base/days.h"

#include "base/logging.h"

#include <fmt/format.h>

#include <system_error>

namespace trovalen {
namespace {

constexpr auto days_log = logging::logger<"trovalen_app::stats::store">;

bool two_digits(std::string_view text, unsigned& out) noexcept {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
  out = static_cast<unsigned>((text[0] - '0') * 10 + (text[1] - '0'));
  return true;
}

}  // namespace

std::array<std::chrono::year_month_day, 7> week_dates(std::chrono::year_month_day date) noexcept {
  using namespace std::chrono;
  const sys_days day{date};
  const sys_days monday = day - (weekday{day} - Monday);
  std::array<year_month_day, 7> dates{};
  for (int i = 0; i < 7; ++i) dates[static_cast<std::size_t>(i)] = year_month_day{monday + days{i}};
  return dates;
}

std::optional<std::chrono::year_month_day> parse_day_key(std::string_view key) noexcept {
  if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
  int year = 0;
  for (char c : key.substr(0, 4)) {
    if (c < '0' || c > '9') return std::nullopt;
    year = year * 10 + (c - '0');
  }
  unsigned month = 0;
  unsigned day = 0;
  if (!two_digits(key.substr(5, 2), month) || !two_digits(key.substr(8, 2), day)) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string day_key(std::chrono::year_month_day date) {
  const int year = static_cast<int>(date.year());
  const auto month = static_cast<unsigned>(date.month());
  const auto day = static_cast<unsigned>(date.day());
  // Every live event asks for today's key: the usual dates are written by hand, the rest (years
  // of other than four digits) by the formatter.
  if (year < 0 || year > 9999 || month > 99 || day > 99) return fmt::format("{:04}-{:02}-{:02}", year, month, day);
  std::string key(10, '-');
  const auto digit = [](unsigned value) { return static_cast<char>('0' + value % 10); };
  const auto y = static_cast<unsigned>(year);
  key[0] = digit(y / 1000);
  key[1] = digit(y / 100);
  key[2] = digit(y / 10);
  key[3] = digit(y);
  key[5] = digit(month / 10);
  key[6] = digit(month);
  key[8] = digit(day / 10);
  key[9] = digit(day);
  return key;
}

void prune_stats_days(const std::filesystem::path& store_folder, std::chrono::year_month_day today) {
  namespace fs = std::filesystem;
  const auto oldest_kept = std::chrono::sys_days{today} - std::chrono::days{kDayFilesKept};
  std::error_code ec;
  fs::directory_iterator it(store_folder / "days", ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::path& path = it->path();
    std::error_code kind_error;
    if (it->is_directory(kind_error)) continue;
    // A day's file, or what goes with it: the last good copy beside it ("<day key>.json.bak")
    // and its change log ("<day key>.json.log"), whose records follow a file that is gone.
    std::string key = path.filename().string();
    if (key.ends_with(".json.bak") || key.ends_with(".json.log")) key.resize(key.size() - 4);
    if (!key.ends_with(".json")) continue;
    key.resize(key.size() - 5);
    const auto date = parse_day_key(key);
    if (!date || std::chrono::sys_days{*date} >= oldest_kept) continue;
    std::error_code remove_error;
    if (!fs::remove(path, remove_error) && remove_error) {
      days_log().warn("cannot delete {}: {}", path.string(), remove_error.message());
    }
  }
}

}  // namespace trovalen
