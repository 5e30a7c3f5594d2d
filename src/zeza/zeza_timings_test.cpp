// The live task's shipped timings: tests run with quick ones, so the defaults the program uses
// are pinned here once, written out.
#include "zeza/zeza_task.h"

#include <gtest/gtest.h>

namespace trovalen::zeza {
namespace {

using std::chrono::milliseconds;

TEST(ZezaTimings, TheShippedDefaults) {
  const ZezaTimings shipped;
  EXPECT_EQ(shipped.initial_backoff, milliseconds(1'000)) << "the first retry after one second";
  EXPECT_EQ(shipped.max_backoff, milliseconds(300'000)) << "doubling up to five minutes";
  EXPECT_EQ(shipped.offline_wait, milliseconds(10'000)) << "at least ten seconds while the streamer is not live";
  EXPECT_EQ(shipped.healthy_after, milliseconds(60'000)) << "a confirmed session is healthy after a minute";
  EXPECT_EQ(shipped.continuity_window, milliseconds(600'000)) << "ten minutes continue the same live";
  EXPECT_EQ(shipped.loss_report_spacing, milliseconds(10'000));
  EXPECT_EQ(shipped.longest_wait, milliseconds(86'400'000)) << "a day at most, whatever a source suggests";
}

}  // namespace
}  // namespace trovalen::zeza
