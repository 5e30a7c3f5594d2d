#include "base/days.h"

#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace trovalen {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

year_month_day ymd(int y, unsigned m, unsigned d) { return year_month_day{year{y}, month{m}, day{d}}; }

TEST(Days, WeekRunsMondayToSundayAcrossMonthAndYearEnds) {
  struct Case {
    year_month_day date, monday, sunday;
  };
  const Case cases[] = {
      {ymd(2024, 3, 1), ymd(2024, 2, 26), ymd(2024, 3, 3)},   // a Friday, leap February
      {ymd(2024, 2, 26), ymd(2024, 2, 26), ymd(2024, 3, 3)},  // the Monday itself
      {ymd(2024, 3, 3), ymd(2024, 2, 26), ymd(2024, 3, 3)},   // the Sunday itself
      {ymd(2026, 1, 1), ymd(2025, 12, 29), ymd(2026, 1, 4)},  // across the year's end
  };
  for (const auto& c : cases) {
    const auto dates = week_dates(c.date);
    EXPECT_EQ(dates.front(), c.monday) << day_key(c.date);
    EXPECT_EQ(dates.back(), c.sunday) << day_key(c.date);
    for (std::size_t i = 1; i < dates.size(); ++i) {
      EXPECT_EQ(std::chrono::sys_days{dates[i]} - std::chrono::sys_days{dates[i - 1]}, std::chrono::days{1});
    }
  }
}

TEST(Days, DayKeysReadBackOnlyInTheirExactForm) {
  EXPECT_EQ(parse_day_key("2024-02-29"), ymd(2024, 2, 29));
  EXPECT_EQ(day_key(ymd(2024, 2, 9)), "2024-02-09");
  for (const char* bad : {"2023-02-29", "2024-2-09", "2024-02-9", "24-02-09", "2024/02/09", "2024-02-09x", "",
                          "2024-13-01", "2024-00-10", "２０２４-02-09", "2024-02-32"}) {
    EXPECT_FALSE(parse_day_key(bad)) << bad;
  }
}

// The key is written by hand for four-digit years and by the formatter otherwise: both read the
// same, padded to four and two digits.
TEST(Days, DayKeysArePaddedTheSameWayForEveryYear) {
  struct Case {
    year_month_day date;
    const char* key;
  };
  const Case cases[] = {
      {ymd(2026, 12, 31), "2026-12-31"}, {ymd(2000, 1, 1), "2000-01-01"},   {ymd(0, 1, 9), "0000-01-09"},
      {ymd(7, 10, 10), "0007-10-10"},    {ymd(9999, 12, 31), "9999-12-31"}, {ymd(10000, 1, 1), "10000-01-01"},
      {ymd(-1, 1, 1), "-001-01-01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day_key(c.date), c.key);
    EXPECT_EQ(day_key(c.date), fmt::format("{:04}-{:02}-{:02}", static_cast<int>(c.date.year()),
                                           static_cast<unsigned>(c.date.month()), static_cast<unsigned>(c.date.day())));
  }
}

TEST(Days, PruningDeletesOnlyDayFilesOlderThanThirtyFiveDays) {
  const trovalen::testing::TempDir temp;
  const auto folder = temp.path();
  std::filesystem::create_directories(folder / "days" / "2000-01-01.json");  // a folder: left alone
  for (const char* name : {"2025-01-25.json", "2025-01-26.json", "2025-03-01.json", "2025-01-01.bak",
                           "2025-01-01.json.tmp", "notes.json", "2025-1-01.json", "2024-12-31.json",
                           // The backups beside old days stayed after them, one more file a day for good.
                           "2025-01-25.json.bak", "2024-11-30.json.bak", "2025-01-26.json.bak",
                           // The change log of an old day, which a crash left with its records,
                           // stayed too and was never folded (its file gone).
                           "2025-01-25.json.log", "2025-01-26.json.log", "2025-01-25.json.log.tmp"}) {
    std::ofstream(folder / "days" / name) << "{}";
  }
  // Today 2025-03-02: the oldest day kept is 2025-01-26.
  prune_stats_days(folder, ymd(2025, 3, 2));
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "days")) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"2000-01-01.json", "2025-01-26.json", "2025-03-01.json", "2025-01-01.bak",
                                         "2025-01-01.json.tmp", "notes.json", "2025-1-01.json", "2025-01-26.json.bak",
                                         "2025-01-26.json.log", "2025-01-25.json.log.tmp"}));
  // A store without a days folder: nothing happens.
  prune_stats_days(folder / "absent", ymd(2025, 3, 2));
}

}  // namespace
}  // namespace trovalen
