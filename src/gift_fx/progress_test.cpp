// The installation's progress: counts and bytes over the list's entries (announced sizes, the
// estimate from the installed ones or the default), failures counted only while not installed,
// and the reports' throttle.
#include "gift_fx/progress.h"

#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace trovalen::gift_fx {
namespace {

MetaEntry listed(std::uint64_t id, std::uint64_t size) {
  return {.at_ms = 1, .asset = EffectAsset{.id = id, .md5 = std::nullopt, .url = "u", .size = size}};
}

void install(const trovalen::testing::TempDir& dir, std::uint64_t id, std::size_t bytes) {
  trovalen::testing::write_file(dir / (std::to_string(id) + ".mp4"), std::string(bytes, 'v'));
  trovalen::testing::write_file(
      dir / (std::to_string(id) + ".json"),
      R"({"video_w":2,"video_h":1,"w":1,"h":1,"rgb":[0,0,1,1],"alpha":[1,0,1,1],"frames":0,"has_audio":true})");
}

TEST(FxProgressSnapshot, CountsAndBytes) {
  trovalen::testing::TempDir dir;
  MetaMap effects;
  effects[1] = listed(1, 500);
  effects[2] = listed(2, 0);
  effects[3] = listed(3, 700);
  effects[4] = listed(4, 0);
  effects[5] = {.at_ms = 1, .asset = std::nullopt};  // known without animation: not counted
  EXPECT_EQ(fx_progress_snapshot(effects, dir.path(), {{3, 9}}, false),
            (FxProgress{.total = 4,
                        .done = 0,
                        .failed = 1,
                        .done_bytes = 0,
                        .total_bytes = 1200 + 2 * kAverageEffectBytes,
                        .estimated = true,
                        .running = false}));
  install(dir, 1, 100);
  install(dir, 3, 300);  // installed since it failed: no longer counted as failed
  EXPECT_EQ(fx_progress_snapshot(effects, dir.path(), {{3, 9}}, true), (FxProgress{.total = 4,
                                                                                   .done = 2,
                                                                                   .failed = 0,
                                                                                   .done_bytes = 400,
                                                                                   .total_bytes = 400 + 2 * 200,
                                                                                   .estimated = true,
                                                                                   .running = true}));
  effects.erase(2);
  effects.erase(4);
  EXPECT_FALSE(fx_progress_snapshot(effects, dir.path(), {}, false).estimated);
}

TEST(FxProgressReports, UnforcedReportsAreThrottledForcedOnesNever) {
  auto now = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
  int sent = 0;
  ProgressReporter reporter([] { return FxProgress{}; }, [&](const FxProgress&) { ++sent; }, [&] { return now; });
  reporter.report(false);
  reporter.report(false);
  EXPECT_EQ(sent, 1);
  reporter.report(true);
  EXPECT_EQ(sent, 2);
  now += std::chrono::milliseconds(299);
  reporter.report(false);
  EXPECT_EQ(sent, 2);
  now += std::chrono::milliseconds(1);
  reporter.report(false);
  EXPECT_EQ(sent, 3);
  now -= std::chrono::seconds(5);  // a clock that went back counts as no time passed
  reporter.report(false);
  EXPECT_EQ(sent, 3);
}

}  // namespace
}  // namespace trovalen::gift_fx
