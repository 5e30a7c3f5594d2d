#include "overlay_engine/game_demos.h"

#include "overlay_engine/engine_fixture_for_test.h"
#include "overlay_store/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::GameStatus;

// The start of a minute (also of a 6-second and a 20-second step).
constexpr std::uint64_t kDemoMinute = 1'700'000'040'000;

template <class State>
State gd_game(const DemoContent& demo) {
  EXPECT_TRUE(demo.state.game.has_value());
  const auto* state = demo.state.game ? std::get_if<State>(&*demo.state.game) : nullptr;
  return state ? *state : State{};
}

OverlayInstance gd_overlay(OverlayKind kind) { return engine_overlay("d3mo", kind); }

std::vector<std::uint64_t> gd_totals(const overlay_store::Tally& tally) {
  std::vector<std::uint64_t> totals;
  for (const auto& entry : tally.entries) totals.push_back(entry.total);
  return totals;
}

TEST(GameDemos, BattleScoresFollowTheSecondsOfTheMinuteAndNeverReachTheGoal) {
  OverlayInstance overlay = gd_overlay(OverlayKind::battle);
  auto& settings = *overlay.settings.get_if<overlay_store::BattleSettings>();
  const std::uint64_t now = kDemoMinute + 59'000;
  // Goal 1,000: a = 16; 59 s in: R = 16 x 65.
  auto demo = game_demo_content(overlay, now, false, {});
  ASSERT_TRUE(demo);
  auto battle = gd_game<overlay_store::BattleState>(*demo);
  EXPECT_EQ(battle.status, GameStatus::running);
  EXPECT_EQ(battle.scores.teams, (std::array<std::uint64_t, 2>{1040 * 3 / 5 + 16 * 3, 1040 * 2 / 5 + 16 * 2}));
  EXPECT_EQ(gd_totals(battle.tops.teams[1]), (std::vector<std::uint64_t>{300, 210, 120}));
  EXPECT_EQ(battle.tops.teams[1].entries[0].viewer, (overlay_store::Viewer{"apercu-4", "Viewer 4", std::nullopt}));
  EXPECT_EQ(battle.clock.ends_at_ms, kDemoMinute + 60'000);
  EXPECT_EQ(demo->refresh_at_ms, now + 1000);
  settings.goal = 30;  // a = 1: the first side would have 42
  EXPECT_EQ(gd_game<overlay_store::BattleState>(*game_demo_content(overlay, now, false, {})).scores.teams,
            (std::array<std::uint64_t, 2>{29, 28}));
  settings.mode = overlay_store::BattleMode::timer;  // a = 25, no cap
  EXPECT_EQ(gd_game<overlay_store::BattleState>(*game_demo_content(overlay, now, true, {})).scores.teams,
            (std::array<std::uint64_t, 2>{975 + 75, 650 + 50}));
  // A still picture is not rebuilt.
  EXPECT_EQ(game_demo_content(overlay, now, true, {})->refresh_at_ms, std::nullopt);
}

TEST(GameDemos, RaceThroneAndAuctionAtPinnedTimes) {
  OverlayInstance race = gd_overlay(OverlayKind::race);
  const auto race_demo = *game_demo_content(race, kDemoMinute + 10'000, false, {});
  const auto running = gd_game<overlay_store::RaceState>(race_demo);
  // Half the race run, finish 1,000: 95% of it halfway plus a head start of 1,000 x 6 / 60.
  EXPECT_EQ(gd_totals(running.tally), (std::vector<std::uint64_t>{575, 493, 436, 380, 308, 231}));
  EXPECT_EQ(running.round, (kDemoMinute / 20'000) % 1'000'000 + 1);
  EXPECT_EQ(race_demo.refresh_at_ms, kDemoMinute + 10'500);

  OverlayInstance throne = gd_overlay(OverlayKind::throne);
  const std::uint64_t t6 = kDemoMinute / 6000;
  const auto banner = *game_demo_content(throne, kDemoMinute + 1000, false, {});
  const auto reign = gd_game<overlay_store::ThroneState>(banner);
  ASSERT_TRUE(reign.king && reign.announce);
  EXPECT_EQ(reign.king->id, "apercu-" + std::to_string(t6 % 5 + 1));
  EXPECT_EQ(reign.announce->old_king->id, "apercu-" + std::to_string((t6 + 4) % 5 + 1));
  EXPECT_EQ(reign.announce->until_ms, kDemoMinute + 5000);  // announce_s 5
  EXPECT_EQ(banner.refresh_at_ms, kDemoMinute + 5000);
  const auto after = *game_demo_content(throne, kDemoMinute + 5000, false, {});
  EXPECT_FALSE(gd_game<overlay_store::ThroneState>(after).announce);
  EXPECT_EQ(after.refresh_at_ms, kDemoMinute + 6000);

  OverlayInstance auction = gd_overlay(OverlayKind::auction);
  const std::uint64_t late = 1'700'000'093'000;  // 38 s into an auction of 45 s
  const auto bids = gd_game<overlay_store::AuctionState>(*game_demo_content(auction, late, false, {}));
  // Bidder 1 leads; each bid is (6 - m) x 266 + 600 - 120 x m.
  EXPECT_EQ(gd_totals(bids.tally), (std::vector<std::uint64_t>{1970, 1424, 1038, 652}));
  EXPECT_EQ(bids.clock.ends_at_ms, late + 7000);
  EXPECT_NE(bids.extended_ms, 0U);
}

TEST(GameDemos, TimerTenSecondsIntoAMinuteHoldsTwoAdditions) {
  OverlayInstance timer = gd_overlay(OverlayKind::timer);
  timer.settings.get_if<overlay_store::TimerSettings>()->per_coin_s = 0;  // gives no time: 1 s per coin
  const auto demo = *game_demo_content(timer, kDemoMinute + 10'000, false, {});
  const auto state = gd_game<overlay_store::TimerState>(demo);
  ASSERT_EQ(state.adds.size(), 2U);
  EXPECT_EQ(state.adds[0].gift->name, "Rose");
  EXPECT_EQ(state.adds[0].count, 5U);
  EXPECT_EQ(state.adds[0].ms, 5000);
  EXPECT_EQ(state.adds[1].count, 10U);
  EXPECT_EQ(state.clock.ends_at_ms, kDemoMinute + 600'000 + 15'000);
  EXPECT_EQ(demo.refresh_at_ms, kDemoMinute + 12'000);
  // A catalogue gives the gifts in turn; "hms" shows the long demonstration clock.
  timer.settings.get_if<overlay_store::TimerSettings>()->format = overlay_store::TimerFormat::hms;
  const std::vector<overlay_store::GiftRef> gifts = {{1, "Un", 1}, {2, "Deux", 2}};
  const auto with_gifts =
      gd_game<overlay_store::TimerState>(*game_demo_content(timer, kDemoMinute + 4000, true, gifts));
  ASSERT_EQ(with_gifts.adds.size(), 1U);
  EXPECT_EQ(with_gifts.adds[0].gift->name, (1 + 20 * (kDemoMinute / 60'000)) % 2 == 0 ? "Un" : "Deux");
  EXPECT_EQ(with_gifts.clock.ends_at_ms, kDemoMinute + 5'025'000 + with_gifts.adds[0].ms);
}

TEST(GameDemos, WheelsAndSlotsStandStillInThePreview) {
  EngineFixture f({});
  f.clock->set(kDemoMinute);
  const auto wheel = f.run("demo-wheel", PreviewMode::preview);
  EXPECT_NE(wheel.snapshot_json.find(R"("rest":[0,0.5],"current":null,"pending":0})"), std::string::npos)
      << wheel.snapshot_json;
  EXPECT_EQ(wheel.next_wake_ms, std::nullopt);
  const auto slots = f.run("demo-slots", PreviewMode::frozen);
  EXPECT_NE(slots.snapshot_json.find(R"("rest":[0,1,2],"current":null,"pending":0})"), std::string::npos)
      << slots.snapshot_json;
  EXPECT_FALSE(game_demo_content(gd_overlay(OverlayKind::jar), kDemoMinute, false, {}));
}

TEST(GameDemos, AnAnimatedBattlePreviewIsRebuiltEverySecond) {
  EngineFixture f({});
  f.clock->set(kDemoMinute + 1500);
  const auto animated = f.run("demo-battle", PreviewMode::preview);
  EXPECT_NE(animated.snapshot_json.find(R"("status":"running")"), std::string::npos) << animated.snapshot_json;
  EXPECT_NE(animated.snapshot_json.find(R"("left_ms":null,"running_clock":true,"winner":null)"), std::string::npos)
      << animated.snapshot_json;
  EXPECT_EQ(animated.next_wake_ms, kDemoMinute + 2000);
  EXPECT_EQ(f.run("demo-battle", PreviewMode::frozen).next_wake_ms, std::nullopt);
}

}  // namespace
}  // namespace trovalen::overlay_engine
