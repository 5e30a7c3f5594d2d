#include "base/local_time.h"

#include "base/clock.h"

#include <gtest/gtest.h>

namespace trovalen {
namespace {

LocalZone zone(const char* name) {
  auto found = LocalZone::named(name);
  EXPECT_TRUE(found) << name;
  return found.value_or(LocalZone::fixed(std::chrono::minutes{0}));
}

TEST(LocalTime, DayKeysAndNextDayStartsFollowTheZonesDaylightSavingRules) {
  struct Case {
    const char* zone;
    std::int64_t at;
    const char* day;
    std::int64_t next_day_start;
  };
  const Case cases[] = {
      // The last millisecond of a day: the next day starts one millisecond later.
      {"Europe/Paris", 1711839599999, "2024-03-30", 1711839600000},
      // The day the clocks go forward at 02:00 lasts 23 hours.
      {"Europe/Paris", 1711839600000, "2024-03-31", 1711922400000},
      // Santiago: the clocks jump from 00:00 to 01:00, so the day starts at 01:00.
      {"America/Santiago", 1725724800000, "2024-09-07", 1725768000000},
      {"America/Santiago", 1725767999999, "2024-09-07", 1725768000000},
      // Havana: the clocks go back from 01:00 to 00:00, so midnight comes twice; the first counts.
      {"America/Havana", 1699113600000, "2023-11-04", 1699156800000},
      {"UTC", 0, "1970-01-01", 86'400'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zone << " " << c.at);
    const LocalZone z = zone(c.zone);
    EXPECT_EQ(local_day_key(z, c.at), c.day);
    EXPECT_EQ(next_local_day_start_ms(z, c.at), c.next_day_start);
  }
}

TEST(LocalTime, LocalTimesThatRepeatTakeTheEarlierInstantAndMissingOnesHaveNone) {
  using std::chrono::hours;
  using std::chrono::minutes;
  const std::chrono::year_month_day autumn{std::chrono::year{2024}, std::chrono::month{10}, std::chrono::day{27}};
  EXPECT_EQ(zone("Europe/Paris").instant(autumn, hours{2} + minutes{30}), 1729989000000) << "02:30 comes twice";
  const std::chrono::year_month_day spring{std::chrono::year{2024}, std::chrono::month{3}, std::chrono::day{31}};
  EXPECT_EQ(zone("Europe/Paris").instant(spring, hours{2} + minutes{30}), std::nullopt) << "02:30 never comes";
  EXPECT_EQ(LocalZone::fixed(minutes{60}).instant(spring, hours{1}), 1711843200000);

  const auto local = zone("Europe/Paris").local(1711879200123);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->date, spring);
  EXPECT_EQ(local->time_of_day.count(), 12 * 3'600'000 + 123);
  EXPECT_EQ(local_day_key(zone("UTC"), INT64_MAX), "1970-01-01") << "beyond the calendar";
  EXPECT_EQ(next_local_day_start_ms(zone("UTC"), INT64_MAX), INT64_MAX);
  EXPECT_FALSE(LocalZone::named("Nowhere/Atlantis"));
}

TEST(LocalTime, AManualClockDatesItsTimeInItsZone) {
  ManualClock paris(1711839599999, zone("Europe/Paris"));
  EXPECT_EQ(today_key(paris), "2024-03-30");
  paris.advance(1);
  EXPECT_EQ(today_key(paris), "2024-03-31");
  EXPECT_EQ(paris.zone().name(), "Europe/Paris");
  EXPECT_EQ(ManualClock(0, -90).zone().name(), "-01:30");
}

}  // namespace
}  // namespace trovalen
