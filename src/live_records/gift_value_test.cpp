// The two gift rules every counter of the live shares: a streak counts at its last part, and a
// gift is worth diamonds x count in 64 bits.
#include "live_records/gift_value.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace trovalen {
namespace {

TEST(GiftValue, StreakPartsAndWorthOfEachKindOfGift) {
  constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    const char* name;
    ZezaEventKind::Gift gift;
    bool mid_streak;
    std::uint64_t value;
  };
  const std::vector<Case> cases = {
      {"a streak going on", {.count = 3, .diamonds = 1, .streak_finished = false, .streakable = true}, true, 3},
      {"a streak's last part", {.count = 30, .diamonds = 1, .streak_finished = true, .streakable = true}, false, 30},
      {"a gift that does not streak", {.count = 1, .diamonds = 29999, .streak_finished = true}, false, 29999},
      {"an unfinished flag on a gift that does not streak",
       {.count = 2, .diamonds = 5, .streak_finished = false, .streakable = false},
       false,
       10},
      {"a count of 0 counts once", {.count = 0, .diamonds = 99}, false, 99},
      {"a free gift", {.count = 12, .diamonds = 0}, false, 0},
      {"the largest count and price, beyond 32 bits",
       {.count = kMax32, .diamonds = kMax32},
       false,
       std::uint64_t{kMax32} * kMax32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mid_streak(c.gift), c.mid_streak) << c.name;
    EXPECT_EQ(gift_value(c.gift), c.value) << c.name;
    EXPECT_EQ(gifts_worth(c.gift.diamonds, gift_count(c.gift)), c.value) << c.name;
  }
  // A part of a gift (the dock counts a streak's parts as they come) is worth its own count, none
  // for none; a sum that would pass 64 bits stays at the largest worth.
  EXPECT_EQ(gifts_worth(5, 0), 0u);
  EXPECT_EQ(gifts_worth(std::numeric_limits<std::uint64_t>::max() / 2 + 1, 2),
            std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace trovalen
