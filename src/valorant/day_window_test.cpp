#include "valorant/day_window.h"

#include "valorant/valorant_fixture_for_test.h"

#include <gtest/gtest.h>

namespace trovalen::valorant {
namespace {

TEST(ValorantDayWindow, LocalMidnightAcrossTimeZoneChanges) {
  struct Case {
    std::string_view zone;
    std::int64_t now_s;    // during the day
    std::int64_t start_s;  // its window's start
  };
  const Case cases[] = {
      // An ordinary day in Paris: midnight local is 22:00 UTC the day before.
      {"Europe/Paris", 1'714'564'800, 1'714'514'400},
      // 2018-11-04 in São Paulo: clocks went from 00:00 to 01:00, so midnight UTC of the date.
      {"America/Sao_Paulo", 1'541'332'800, 1'541'289'600},
      // 2023-11-05 in Havana: 00:00 came twice (01:00 back to 00:00), the earlier one counts.
      {"America/Havana", 1'699'189'200, 1'699'156'800},
  };
  for (const Case& c : cases) {
    auto zone = LocalZone::named(c.zone);
    ASSERT_TRUE(zone.has_value()) << c.zone;
    const ManualClock clock(static_cast<std::uint64_t>(c.now_s) * 1'000, *zone);
    EXPECT_EQ(local_day_start_s(clock), c.start_s) << c.zone;
  }
}

TEST(ValorantDayWindow, AResetMovesTheStartOfItsOverlayOnly) {
  test_fixture::ValorantFixture fixture;
  // 2024-05-01 in a zone two hours ahead of UTC: midnight is 22:00 UTC the day before.
  const ManualClock clock(test_fixture::kT0, 120);
  const std::int64_t midnight = 1'714'514'400;
  const std::int64_t three_pm = midnight + 15 * 3'600;
  fixture.overlays->live.with([&](overlay_live::LiveData& live) {
    live.valorant_resets["a"] = static_cast<std::uint64_t>(three_pm);
    live.valorant_resets["old"] = static_cast<std::uint64_t>(midnight - 60);
  });
  EXPECT_EQ(valorant_today_window(clock, *fixture.overlays, "a"), three_pm);
  EXPECT_EQ(valorant_today_window(clock, *fixture.overlays, "b"), midnight);
  EXPECT_EQ(valorant_today_window(clock, *fixture.overlays, "old"), midnight);
}

}  // namespace
}  // namespace trovalen::valorant
