#include "shell/window_placement.h"

#include <gtest/gtest.h>

namespace trovalen::shell {
namespace {

constexpr Size kWanted{1440, 900};
constexpr Size kMinimum{1100, 700};

TEST(WindowPlacement, ASmallScreenNoLongerPutsTheMainWindowOffScreen) {
  // A 1280 x 800 laptop whose panel takes the top 27 pixels.
  const Placement p = place_window(Rect{0, 27, 1280, 773}, kWanted, kMinimum);
  EXPECT_EQ(p.geometry, (Rect{8, 59, 1264, 733})) << "shrunk to the area with its frame, heading visible";
  EXPECT_EQ(p.minimum, (Size{1100, 700}));
  EXPECT_GE(p.geometry.x, 0);
  EXPECT_GE(p.geometry.y, 27);
}

TEST(WindowPlacement, FitsCentresAndLowersTheMinimum) {
  struct Case {
    Rect area;
    Placement expected;
  };
  const Case cases[] = {
      // Room to spare: the wanted size, centred (frame included).
      {{0, 0, 1920, 1080}, {{240, 102, 1440, 900}, {1100, 700}}},
      // A second screen to the right: positions stay in its area.
      {{1920, 0, 1920, 1080}, {{2160, 102, 1440, 900}, {1100, 700}}},
      // Smaller than the minimum: the minimum follows what fits.
      {{0, 0, 1024, 600}, {{8, 32, 1008, 560}, {1008, 560}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_window(c.area, kWanted, kMinimum), c.expected) << c.area.width << "x" << c.area.height;
  }
}

}  // namespace
}  // namespace trovalen::shell
