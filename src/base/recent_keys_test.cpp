#include "base/recent_keys.h"

#include <gtest/gtest.h>

namespace trovalen {
namespace {

// Each step: at this time, this key is new (true) or a repeat within the window (false).
struct Step {
  std::uint64_t at_ms;
  const char* id;
  bool admitted;
};

TEST(RecentKeys, AKeyIsNewOncePerWindow) {
  RecentKeys keys(60'000);
  const Step steps[] = {
      {1'000, "A", true},   {30'000, "A", false},  {61'000, "A", true},
      {61'000, "B", true},  {120'999, "A", false},  // remembered from 61,000, not refreshed by the repeat
      {121'000, "A", true}, {50'000, "A", true},    // a stored time after now counts as expired
  };
  for (const Step& s : steps) EXPECT_EQ(note_recent_key(keys, s.id, s.at_ms), s.admitted) << s.id << " at " << s.at_ms;

  RecentKeys none(0);
  EXPECT_TRUE(note_recent_key(none, "A", 5));
  EXPECT_TRUE(note_recent_key(none, "A", 5)) << "a window of 0 accepts every call";
}

}  // namespace
}  // namespace trovalen
