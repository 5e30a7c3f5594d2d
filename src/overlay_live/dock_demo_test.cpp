#include "overlay_live/dock_demo.h"

#include "overlay_live/dock_start.h"
#include "overlay_live/overlays_state_fake_for_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trovalen::overlay_live {
namespace {

constexpr std::uint64_t kDemoNow = 1'700'000'000'000;

std::vector<std::string> demo_chat_texts(const DockState& state) {
  std::vector<std::string> texts;
  for (const auto& row : state.chat) texts.push_back(std::get<DockChat>(row.content).text);
  return texts;
}

const DockGift* demo_gift_row(const DockState& state, std::uint64_t gift_id) {
  for (const auto& row : state.gifts) {
    if (const auto& gift = std::get<DockGift>(row.content); gift.gift_id == gift_id) return &gift;
  }
  return nullptr;
}

TEST(DockDemo, ThePreviewShowsTheWholeScriptEndingNow) {
  const auto script = dock_demo_events(std::nullopt);
  const std::uint64_t span = dock_demo_span_ms(script);
  DockState preview = new_dock_state(1);
  fill_dock_preview(preview, script, nullptr, kDemoNow, 2);
  EXPECT_EQ(preview.epoch, 2U);
  EXPECT_EQ(preview.status, "connected");
  EXPECT_EQ(preview.started_ms, kDemoNow - span - kDockDemoLeadMs);
  // A live of about twelve and a half minutes.
  EXPECT_GE(kDemoNow - *preview.started_ms, 750'000U);
  EXPECT_LE(kDemoNow - *preview.started_ms, 900'000U);

  const auto texts = demo_chat_texts(preview);
  for (const char* line : {"Coucou tout le monde !", "Trop bien ce live", "Merci pour l'accueil 🙏"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
  }
  EXPECT_EQ(preview.chat.back().added_ms, kDemoNow);

  ASSERT_EQ(preview.gifts.size(), 3U);  // each streak folded into one row
  const DockGift* rose = demo_gift_row(preview, 5655);
  ASSERT_NE(rose, nullptr);
  EXPECT_EQ(rose->name, "Rose");
  EXPECT_EQ(rose->count, 30U);
  EXPECT_TRUE(rose->finished);
  const DockGift* lion = demo_gift_row(preview, 6369);
  ASSERT_NE(lion, nullptr);
  EXPECT_EQ(lion->name, "Lion");
  EXPECT_EQ(lion->diamonds, 29'999U);
  const DockGift* hearts = demo_gift_row(preview, 5487);
  ASSERT_NE(hearts, nullptr);
  EXPECT_EQ(hearts->name, "Cœur avec les doigts");
  EXPECT_EQ(hearts->count, 12U);

  EXPECT_EQ(preview.totals.gifts, 30U + 1U + 12U);
  EXPECT_EQ(preview.totals.diamonds, 30U + 29'999U + 12U * 5U);
  EXPECT_EQ(preview.totals.follows, 1U);
  EXPECT_EQ(preview.totals.shares, 1U);
  EXPECT_EQ(preview.totals.peak, 214U);
  EXPECT_EQ(preview.totals.likes, 140U);
  EXPECT_GE(preview.arrivals.size(), 3U);  // notable viewers come in
  EXPECT_FALSE(preview.viewers.empty());
  const bool has_sub = std::any_of(preview.others.begin(), preview.others.end(),
                                   [](const DockRow& row) { return std::holds_alternative<DockSub>(row.content); });
  EXPECT_TRUE(has_sub);
}

TEST(DockDemo, TheBigGiftComesFromTheHookAndNamesFromTheCatalogue) {
  const auto script = dock_demo_events(DockDemoGift{"Univers", 7168, 44'999});
  DockState preview = new_dock_state(1);
  const DockGiftNames names = [](std::uint64_t id) -> std::optional<std::string> {
    if (id == 5655) return "Rose rouge";
    return std::nullopt;
  };
  fill_dock_preview(preview, script, names, kDemoNow, 2);
  EXPECT_EQ(demo_gift_row(preview, 6369), nullptr);
  const DockGift* big = demo_gift_row(preview, 7168);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->name, "Univers");
  EXPECT_EQ(big->diamonds, 44'999U);
  EXPECT_EQ(demo_gift_row(preview, 5655)->name, "Rose rouge");
}

TEST(DockDemo, StartDockAsksEachGiftNameOnceAndUsesTheHooksGift) {
  DockShared shared(1, 2);
  EXPECT_TRUE(install_dock_demo_gift_hook(shared, [] {
    return std::optional<DockDemoGift>({"Univers", 7168, 44'999});
  }));
  std::vector<std::uint64_t> asked;
  const DockGiftNames names = [&](std::uint64_t id) -> std::optional<std::string> {
    asked.push_back(id);
    if (id == 5487) return "Cœur doigts";
    return std::nullopt;
  };
  start_dock(shared, kDemoNow, names);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{5487, 5655, 7168}));  // once per gift, not per streak step
  const DockState preview = shared.preview.snapshot();
  EXPECT_EQ(preview.epoch, 2U);
  EXPECT_EQ(preview.status, "connected");
  ASSERT_NE(demo_gift_row(preview, 7168), nullptr);
  EXPECT_EQ(demo_gift_row(preview, 7168)->name, "Univers");
  EXPECT_EQ(demo_gift_row(preview, 5487)->name, "Cœur doigts");
  EXPECT_EQ(demo_gift_row(preview, 5655)->name, "Rose");
  EXPECT_TRUE(shared.live.snapshot().chat.empty());  // the live state is the live's alone
}

// Installing the demonstration's gift hook starts the dock again unless a replay runs; then only
// the hook changes: no new preview and no change signal.
TEST(DockDemo, InstallingTheGiftHookRestartsThePreviewUnlessAReplayRuns) {
  TickFixture f({});
  auto& dock = f.state->dock;
  start_overlays_dock(*f.state);
  EXPECT_EQ(dock.preview.snapshot().epoch, 2U);

  ASSERT_TRUE(begin_dock_demo(dock, kTickT0, 3));
  const std::uint64_t epoch = dock.preview.snapshot().epoch;
  const std::uint64_t signal = dock.changed.version();
  set_dock_gift_hook(*f.state, [] { return std::optional<DockDemoGift>({"Univers", 7168, 44'999}); });
  EXPECT_EQ(dock.preview.snapshot().epoch, epoch);
  EXPECT_EQ(dock.changed.version(), signal);
  EXPECT_EQ(dock_demo_gift(dock), (DockDemoGift{"Univers", 7168, 44'999}));
  end_dock_demo(dock);

  f.clock->advance(5'000);
  set_dock_gift_hook(*f.state, [] { return std::optional<DockDemoGift>({"Galaxie", 11046, 1'000}); });
  const DockState preview = dock.preview.snapshot();
  EXPECT_EQ(preview.epoch, epoch + 1);
  EXPECT_GT(dock.changed.version(), signal);
  ASSERT_NE(demo_gift_row(preview, 11046), nullptr);
  EXPECT_EQ(demo_gift_row(preview, 11046)->name, "Galaxie");
  EXPECT_EQ(preview.chat.back().added_ms, kTickT0 + 5'000);
}

TEST(DockDemo, ASecondTestWhileOneRunsIsRefused) {
  DockShared shared(1, 2);
  const std::uint64_t signal = shared.changed.version();
  ASSERT_TRUE(begin_dock_demo(shared, kDemoNow, 3));
  EXPECT_GT(shared.changed.version(), signal);
  const DockState preview = shared.preview.snapshot();
  EXPECT_EQ(preview.epoch, 2U);
  EXPECT_EQ(preview.status, "connected");
  EXPECT_EQ(preview.started_ms, kDemoNow);
  EXPECT_FALSE(begin_dock_demo(shared, kDemoNow, 4));
  EXPECT_EQ(shared.preview.snapshot().epoch, 2U);  // the running replay keeps its state
  // No rebuild of the preview under a running replay; the hook is installed all the same.
  EXPECT_FALSE(install_dock_demo_gift_hook(shared, [] { return std::optional<DockDemoGift>({"Univers", 1, 2}); }));
  EXPECT_EQ(dock_demo_gift(shared), (DockDemoGift{"Univers", 1, 2}));
  end_dock_demo(shared);
  EXPECT_TRUE(install_dock_demo_gift_hook(shared, nullptr));
  EXPECT_EQ(dock_demo_gift(shared), std::nullopt);
  EXPECT_TRUE(begin_dock_demo(shared, kDemoNow, 5));
}

TEST(DockDemo, AReplayFeedsThePreviewAndShowsTestRowsOnTheLive) {
  DockShared shared(1, 2);
  ASSERT_TRUE(begin_dock_demo(shared, kDemoNow, 3));
  const std::uint64_t signal = shared.changed.version();
  std::uint64_t at_ms = kDemoNow;
  for (const auto& step : dock_demo_events(std::nullopt)) {
    at_ms += step.offset_ms;
    dock_demo_apply(shared, step.event, std::nullopt, at_ms);
  }
  end_dock_demo(shared);
  EXPECT_GT(shared.changed.version(), signal);
  const DockState preview = shared.preview.snapshot();
  const DockState live = shared.live.snapshot();
  EXPECT_EQ(preview.totals.gifts, 43U);
  EXPECT_EQ(live.totals, DockTotals{});  // the live's totals and table stay the live's own
  EXPECT_TRUE(live.viewers.empty());
  EXPECT_EQ(live.gifts.size(), preview.gifts.size());
  EXPECT_EQ(demo_chat_texts(live), demo_chat_texts(preview));
  for (const auto& row : live.chat) EXPECT_TRUE(row.test);
  for (const auto& arrival : live.arrivals) EXPECT_TRUE(arrival.test);
}

}  // namespace
}  // namespace trovalen::overlay_live
