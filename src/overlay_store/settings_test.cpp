#include "overlay_store/settings.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_store {
namespace {

TEST(OverlaySettings, Placeholder) { EXPECT_TRUE(settings_record_built(OverlayKind::leaderboard)); }

}  // namespace
}  // namespace trovalen::overlay_store
