#include "base/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace trovalen {
namespace {

TEST(Clock, ManualClockDateFollowsItsLocalOffsetAcrossMidnight) {
  // 2025-03-04 23:30 UTC is already 2025-03-05 00:30 at UTC+1 and still the 4th at UTC-1.
  const std::uint64_t t = 1'741'131'000'000;
  EXPECT_EQ(today_key(ManualClock(t, 0)), "2025-03-04");
  EXPECT_EQ(today_key(ManualClock(t, 60)), "2025-03-05");
  EXPECT_EQ(today_key(ManualClock(t, -60)), "2025-03-04");
  ManualClock clock(t, 0);
  clock.advance(30 * 60'000);
  EXPECT_EQ(today_key(clock), "2025-03-05");
  EXPECT_EQ(clock.now_ms(), t + 1'800'000);
}

TEST(Clock, DateKeysAreZeroPadded) {
  EXPECT_EQ(date_key(Date{2025, 3, 5}), "2025-03-05");
  EXPECT_EQ(date_key(utc_date_of(1'999)), "1970-01-01");
}

TEST(Clock, SystemDayFollowsTheLocalTimeZone) {
  // The local date is read with the time-zone rules at each call: far-apart zones can disagree.
  const char* saved = std::getenv("TZ");
  std::string before = saved ? saved : "";
  setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14
  Date east = SystemClock().today();
  setenv("TZ", "Pacific/Pago_Pago", 1);  // UTC-11
  Date west = SystemClock().today();
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Twenty-five hours apart: never the same calendar day.
  EXPECT_GT(date_key(east), date_key(west));
}

}  // namespace
}  // namespace trovalen
