#include "overlay_engine/demo.h"

#include "base/clock.h"
#include "overlay_engine/instances.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/store.h"

#include <gtest/gtest.h>

#include <memory>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::AlertType;
using overlay_store::OverlayKind;

constexpr std::uint64_t kDemoT0 = 1'700'000'001'000;

struct DemoFixture {
  DemoFixture() {
    auto stores = std::make_shared<overlay_store::OverlayStores>();
    stores->instances = std::make_shared<overlay_store::OverlayInstanceStore>("unused-overlays.json",
                                                                              overlay_store::InstanceList{}, false);
    state = std::make_shared<overlay_live::OverlaysState>(stores, clock, 7);
  }
  [[nodiscard]] DemoContent demo(OverlayKind kind, bool frozen, overlay_live::PreviewTest test = {}) const {
    return make_demo_content(*state, *demo_overlay_for_kind(std::string("demo-") + word(kind)), clock->now_ms(), frozen,
                             test);
  }
  static std::string word(OverlayKind kind) {
    std::string name(overlay_store::enum_name(kind));
    std::ranges::replace(name, '_', '-');
    return name;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kDemoT0);
  std::shared_ptr<overlay_live::OverlaysState> state;
};

TEST(DemoContentTest, AStillChatShowsItsFirstMessagesAndARunningOneMovesEverySixSeconds) {
  DemoFixture fixture;
  const DemoContent still = fixture.demo(OverlayKind::chat, true);
  EXPECT_FALSE(still.refresh_at_ms);
  ASSERT_EQ(still.state.chat.lines.size(), 5U);
  EXPECT_EQ(still.state.chat.lines.front()->text, "Salut tout le monde !");
  EXPECT_EQ(still.state.chat.lines.front()->user.nick, "Viewer 2");
  EXPECT_TRUE(still.state.chat.lines[2]->subscriber);
  EXPECT_TRUE(still.state.chat.lines[4]->moderator);

  const DemoContent running = fixture.demo(OverlayKind::chat, false);
  const std::uint64_t step = kDemoT0 / 6'000;
  EXPECT_EQ(running.refresh_at_ms, (step + 1) * 6'000);
  EXPECT_EQ(running.state.chat.lines.front()->user.nick, "Viewer " + std::to_string((step + 1) % 9 + 1));
}

TEST(DemoContentTest, TheStillKindsShowTheirFixedContent) {
  DemoFixture fixture;
  const DemoContent viewers = fixture.demo(OverlayKind::viewers, false);
  EXPECT_EQ(viewers.state.viewers, 1'234U);
  EXPECT_EQ(viewers.state.peak_viewers, 2'480U);
  EXPECT_FALSE(viewers.refresh_at_ms);
  const DemoContent goal = fixture.demo(OverlayKind::goal_bar, false);
  ASSERT_TRUE(goal.state.goal);
  EXPECT_EQ(goal.state.goal->current, 600U);
  EXPECT_EQ(goal.state.goal->target, 1'000U);
  const DemoContent words = fixture.demo(OverlayKind::word_board, true);
  ASSERT_TRUE(words.state.word_board);
  EXPECT_EQ(words.state.word_board->entries.front().total, 121U);
  EXPECT_EQ(words.state.word_board->entries.back().total, 13U);
  EXPECT_TRUE(fixture.demo(OverlayKind::jar, true).state.jar.coins.empty()) << "no catalogue, no coin";
}

TEST(DemoContentTest, AJarDemoTakesAThirdOfItsCapacityFromTheFirstEightGifts) {
  DemoFixture fixture;
  fixture.state->demo_gifts_hook.set([] {
    std::vector<overlay_live::DemoGift> gifts;
    for (std::uint64_t i = 0; i < 12; ++i) gifts.push_back({"g", 100 + i, static_cast<std::uint32_t>(i + 1)});
    return gifts;
  });
  const DemoContent jar = fixture.demo(OverlayKind::jar, true);  // capacity 150: 50 bounded to 40
  ASSERT_EQ(jar.state.jar.coins.size(), 40U);
  EXPECT_EQ(jar.state.jar.coins[7].g, 107U);
  EXPECT_EQ(jar.state.jar.coins[8].g, 100U);
  EXPECT_EQ(jar.state.jar.total_diamonds, 5U * 36U) << "five rounds of the eight gifts";
}

}  // namespace
}  // namespace trovalen::overlay_engine
