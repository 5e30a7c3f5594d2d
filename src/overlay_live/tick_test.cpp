#include "overlay_live/tick.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "fakes/wait_until.h"
#include "overlay_live/launch.h"
#include "overlay_live/overlays_state_fake_for_test.h"
#include "overlay_live/sound_player_fake_for_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace trovalen::overlay_live {
namespace {

using overlay_store::OverlayKind;
using std::chrono::milliseconds;

TEST(TickWait, UntilTheDueTimeAtMostTheLongestWait) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> due;
    milliseconds expected;
  };
  const Case cases[] = {
      {"nothing due", std::nullopt, milliseconds(1000)},
      {"due 300 ms ahead", kTickT0 + 300, milliseconds(300)},
      {"due now", kTickT0, milliseconds(0)},
      {"already past", kTickT0 - 50, milliseconds(0)},
      {"a minute ahead", kTickT0 + 60'000, milliseconds(1000)},
      {"just under the longest wait", kTickT0 + 999, milliseconds(999)},
  };
  for (const auto& c : cases) EXPECT_EQ(tick_wait(c.due, kTickT0), c.expected) << c.name;
}

// With nothing due the task rests without a deadline (only a change wakes it), except that a goal
// counted by day is reset when the next local day begins.
TEST(TickWait, RestsWithoutADeadlineUnlessAGoalCountsByDay) {
  constexpr std::uint64_t kMidnight = 1'700'006'400'000;  // 2023-11-15 00:00, UTC
  auto goal_by = [](overlay_store::GoalPeriod periode) {
    return tick_overlay_with<overlay_store::GoalSettings>("goal", OverlayKind::goal_bar,
                                                          [&](overlay_store::GoalSettings& s) { s.periode = periode; });
  };
  struct Case {
    const char* name;
    overlay_store::InstanceList list;
    std::uint64_t now_ms;
    bool day_clock;
    std::optional<milliseconds> expected;
  };
  const Case cases[] = {
      {"no overlay", {}, kTickT0, true, std::nullopt},
      {"alerts only", {tick_overlay("alerts", OverlayKind::alerts)}, kTickT0, true, std::nullopt},
      {"a goal per live", {goal_by(overlay_store::GoalPeriod::zeza)}, kTickT0, true, std::nullopt},
      {"a daily goal, hours before midnight",
       {goal_by(overlay_store::GoalPeriod::jour)},
       kTickT0,
       true,
       milliseconds(60'000)},
      {"a daily goal, 25 s before midnight",
       {goal_by(overlay_store::GoalPeriod::jour)},
       kMidnight - 25'000,
       true,
       milliseconds(25'000)},
      {"a daily goal without a day clock", {goal_by(overlay_store::GoalPeriod::jour)}, kTickT0, false, std::nullopt},
  };
  for (const auto& c : cases) {
    TickFixture f(c.list);
    f.clock->set(c.now_ms);
    EXPECT_EQ(rest_wait(*f.state, c.day_clock ? f.clock.get() : nullptr, c.now_ms), c.expected) << c.name;
  }
}

TEST(TickOverlays, WithoutOverlaysNothingIsDueAndNothingWakes) {
  TickFixture f({});
  const auto before = f.signal();
  EXPECT_EQ(f.tick(), std::nullopt);
  EXPECT_EQ(f.signal(), before);
  EXPECT_FALSE(f.stores->state.games->changed());
}

TEST(TickOverlays, BattleClockDueTimeThenItsResult) {
  auto battle = tick_overlay_with<overlay_store::BattleSettings>(
      "duel", OverlayKind::battle, [](overlay_store::BattleSettings& s) { s.mode = overlay_store::BattleMode::timer; });
  TickFixture f({battle});
  BattleState running{GameStatus::running};
  running.scores.teams = {12, 30};
  running.clock = {kTickT0 + 300, 300};
  f.stores->state.games->change([&](overlay_store::GameStates& games) { games.insert_or_assign("duel", running); });
  (void)f.stores->state.games->save([](const overlay_store::GameStates&, bool) { return std::nullopt; });

  EXPECT_EQ(f.tick(), kTickT0 + 300) << "the clock's end";
  EXPECT_FALSE(f.stores->state.games->changed()) << "nothing ran out yet";

  f.clock->advance(300);
  const auto before = f.signal();
  EXPECT_EQ(f.tick(), std::nullopt) << "finished without a restart";
  EXPECT_GT(f.signal(), before) << "the pages see the result";
  EXPECT_TRUE(f.stores->state.games->changed()) << "the result is saved";
  const auto stored = f.stores->state.games->read(
      [](const overlay_store::GameStates& games) { return std::get<BattleState>(*games.find("duel")); });
  EXPECT_EQ(stored.status, GameStatus::finished);
  EXPECT_EQ(stored.winner, overlay_store::BattleWinner::won_by(1));
  const auto recent = f.state->live.with([](LiveData& live) { return live.recent.entries; });
  ASSERT_EQ(recent.size(), 1U) << "the result reaches the feed once the locks are released";
  const auto& result = std::get<RecentResult>(recent[0].what);
  EXPECT_EQ(result.overlay_name, "Overlay duel");
  EXPECT_TRUE(result.text.ends_with("(12 \u2013 30)")) << result.text;
}

TEST(TickOverlays, AGameStateOfAnotherKindIsLeftAlone) {
  TickFixture f({tick_overlay("t", OverlayKind::timer)});
  BattleState battle{GameStatus::running};
  battle.clock = {kTickT0 - 1, 0};
  f.stores->state.games->change([&](overlay_store::GameStates& games) { games.insert_or_assign("t", battle); });
  (void)f.stores->state.games->save([](const overlay_store::GameStates&, bool) { return std::nullopt; });
  EXPECT_EQ(f.tick(), std::nullopt);
  EXPECT_FALSE(f.stores->state.games->changed());
}

TEST(TickOverlays, AlertQueueEndsGapsAndShowsTheNextOne) {
  struct Case {
    const char* name;
    std::uint64_t gap_ms;
    std::optional<std::uint64_t> due_after_end;  // what the tick at the shown alert's end returns
    bool next_shown_at_end;
  };
  const Case cases[] = {
      {"a gap keeps the screen empty for a while", 500, kTickT0 + 2500, false},
      {"without a gap the next comes up at once", 0, kTickT0 + 2000 + 4000, true},
  };
  for (const auto& c : cases) {
    auto alerts = tick_overlay_with<overlay_store::AlertsSettings>(
        "alerts", OverlayKind::alerts,
        [](overlay_store::AlertsSettings& s) { s.follow.sound = RuleSound{"follow.mp3"}; });
    TickFixture f({alerts});
    f.state->live.with([&](LiveData& live) {
      auto& queue = live.alert_queues["alerts"];
      queue.alerts.gap_ms = c.gap_ms;
      (void)push(queue.alerts, Alert{.type = overlay_store::AlertType::gift}, 2000, kTickT0);
      (void)push(queue.alerts, Alert{.type = overlay_store::AlertType::follow}, 4000, kTickT0);
    });
    EXPECT_EQ(f.tick(), kTickT0 + 2000) << c.name << ": the shown alert's end";
    f.clock->set(kTickT0 + 2000);
    const auto before = f.signal();
    EXPECT_EQ(f.tick(), c.due_after_end) << c.name;
    EXPECT_GT(f.signal(), before) << c.name << ": the alert left the screen";
    const bool shown =
        f.state->live.with([](LiveData& live) { return live.alert_queues["alerts"].alerts.current.has_value(); });
    EXPECT_EQ(shown, c.next_shown_at_end) << c.name;
    if (!c.next_shown_at_end) {
      f.clock->set(kTickT0 + 2500);
      EXPECT_EQ(f.tick(), kTickT0 + 2500 + 4000) << c.name << ": the next alert's end once the gap passed";
    }
    const auto again = f.signal();
    EXPECT_EQ(f.tick(), c.next_shown_at_end ? kTickT0 + 6000 : kTickT0 + 6500) << c.name;
    EXPECT_EQ(f.signal(), again) << c.name << ": a tick with nothing new wakes no page";
  }
}

TEST(TickOverlays, ChatLinesWithALifetimeAreDueAndWakeThePagesWhenTheyLeave) {
  struct Case {
    const char* name;
    std::uint32_t lifetime_s;
    std::optional<std::uint64_t> due;
  };
  const Case cases[] = {
      {"lines that stay give no due time", 0, std::nullopt},
      {"a line received at t leaves at t + lifetime", 10, kTickT0 + 10'000},
  };
  for (const auto& c : cases) {
    auto chat = tick_overlay_with<overlay_store::ChatSettings>(
        "chat", OverlayKind::chat, [&](overlay_store::ChatSettings& s) { s.lifetime_s = c.lifetime_s; });
    TickFixture f({chat});
    f.state->live.with([](LiveData& live) {
      ASSERT_TRUE(push_chat_line(live.chat, ChatAuthor{Viewer{"v1", "Léa", std::nullopt}}, "coucou", kTickT0));
    });
    EXPECT_EQ(f.tick(), c.due) << c.name;
    f.clock->set(kTickT0 + 10'000);
    const auto before = f.signal();
    EXPECT_EQ(f.tick(), std::nullopt) << c.name;
    EXPECT_EQ(f.signal() > before, c.lifetime_s != 0) << c.name << ": the line left the overlay";
  }
}

TEST(TickOverlays, AnEndedWordBoardRoundIsNoticedOnce) {
  auto board = tick_overlay_with<overlay_store::WordBoardSettings>(
      "board", OverlayKind::word_board, [](overlay_store::WordBoardSettings& s) { s.round_enabled = true; });
  TickFixture f({board});
  f.stores->state.word_boards->with(
      [](overlay_store::WordBoards& boards) { boards.boards["board"].ends_at = kTickT0 + 5000; });
  EXPECT_EQ(f.tick(), kTickT0 + 5000) << "the round's end";
  f.clock->set(kTickT0 + 5000);
  auto before = f.signal();
  EXPECT_EQ(f.tick(), std::nullopt);
  EXPECT_GT(f.signal(), before) << "the round ended";
  before = f.signal();
  (void)f.tick();
  EXPECT_EQ(f.signal(), before) << "already noticed";
  EXPECT_FALSE(f.stores->state.word_boards->with([](overlay_store::WordBoards& boards) { return boards.dirty; }))
      << "the word boards are not marked for saving";
}

TEST(TickOverlays, DailyGoalsStartAgainOnANewDay) {
  struct Case {
    const char* name;
    overlay_store::GoalPeriod periode;
    std::optional<std::string> stored_day;
    bool reset;
  };
  const Case cases[] = {
      {"yesterday's daily goal", overlay_store::GoalPeriod::jour, "2023-11-13", true},
      {"a daily goal without a day", overlay_store::GoalPeriod::jour, std::nullopt, true},
      {"today's daily goal", overlay_store::GoalPeriod::jour, "2023-11-14", false},
      {"a goal per live", overlay_store::GoalPeriod::zeza, "2023-11-13", false},
  };
  for (const auto& c : cases) {
    auto goal = tick_overlay_with<overlay_store::GoalSettings>("goal", OverlayKind::goal_bar,
                                                               [&](overlay_store::GoalSettings& s) {
                                                                 s.periode = c.periode;
                                                                 s.target = 0;
                                                               });
    TickFixture f({goal});
    overlay_store::GoalState stored;
    stored.current = 40;
    stored.laps = 2;
    stored.fired = 2;
    stored.day = c.stored_day;
    f.stores->state.goals->with([&](overlay_store::Goals& goals) { goals.goals["goal"] = stored; });
    (void)f.tick();
    const auto [state, dirty] = f.stores->state.goals->with(
        [](overlay_store::Goals& goals) { return std::pair(goals.goals.at("goal"), goals.dirty); });
    EXPECT_EQ(dirty, c.reset) << c.name;
    if (c.reset) {
      EXPECT_EQ(state.day, "2023-11-14") << c.name;
      EXPECT_EQ(state.current, 0U) << c.name;
      EXPECT_EQ(state.laps, 0U) << c.name;
      EXPECT_EQ(state.fired, 0U) << c.name;
      EXPECT_EQ(state.target, 1U) << c.name << ": a target of at least 1";
    } else {
      EXPECT_EQ(state, stored) << c.name;
    }
  }
}

TEST(TickOverlays, SoundsHeardAreForgottenAtTheirEnd) {
  TickFixture f({});
  f.state->live.with(
      [](LiveData& live) { (void)push_playing_sound(live.playing_sounds, RuleSound{"a.mp3"}, 1000, kTickT0); });
  EXPECT_EQ(f.tick(), kTickT0 + 1000 + kSoundEndMarginMs);
  f.clock->set(kTickT0 + 1000 + kSoundEndMarginMs);
  EXPECT_EQ(f.tick(), std::nullopt);
  EXPECT_TRUE(f.state->live.with([](LiveData& live) { return live.playing_sounds.entries.empty(); }));
}

TEST(TickOverlays, APreviewSpinPlaysItsSoundsButReachesNoFeedNorLastResult) {
  auto slots =
      tick_overlay_with<overlay_store::SlotsSettings>("slots", OverlayKind::slots, [](overlay_store::SlotsSettings& s) {
        s.spin_sound = ts_sound('1');
        s.jackpot_sound = ts_sound('2');
        s.pair_sound = ts_sound('3');
        s.lose_sound = ts_sound('4');
      });
  TsFixture f(kDefaultMaxPendingSounds, {slots});
  const auto& settings = *slots.settings.get_if<overlay_store::SlotsSettings>();
  PreparedShow loud = slots_show(settings, SlotsSpin{{0, 0, 0}, SlotsResult::jackpot, false}, LaunchRequest{});
  PreparedShow quiet = slots_show(settings, SlotsSpin{{0, 1, 2}, SlotsResult::lost, false}, LaunchRequest{});
  quiet.play.silent = true;
  f.state->live.with([&](LiveData& live) {
    PreviewState& preview = live.previews["slots"];
    (void)push_show(preview.shows, loud.play, loud.duration_ms, kTickT0);
    (void)push_show(preview.shows, quiet.play, quiet.duration_ms, kTickT0);
  });
  EXPECT_EQ(f.tick(), kTickT0 + 4000) << "the reveal";
  f.clock->set(kTickT0 + 4000);
  EXPECT_EQ(f.tick(), kTickT0 + 9000) << "the end";
  f.clock->set(kTickT0 + 9000);
  (void)f.tick();
  f.clock->set(kTickT0 + 9500);
  (void)f.tick();
  f.clock->set(kTickT0 + 13'500);
  (void)f.tick();
  EXPECT_EQ(f.output->files(), (std::vector<std::string>{ts_name('1'), ts_name('2')}))
      << "the spin and the jackpot, nothing of the silent spin";
  f.state->live.with([](LiveData& live) {
    EXPECT_TRUE(live.last_results.empty());
    EXPECT_TRUE(live.recent.entries.empty());
    const PreviewState& preview = live.previews["slots"];
    ASSERT_TRUE(preview.launch_marks.rest);
    EXPECT_EQ(preview.launch_marks.rest->reels, (std::array<std::size_t, 3>{0, 1, 2})) << "where the last landed";
  });
}

// The preview button's alerts and cards leave on time like the live's, without waiting for the
// next press.
TEST(TickOverlays, PreviewAlertsAndCardsLeaveOnTime) {
  auto alerts = tick_overlay_with<overlay_store::AlertsSettings>("alerts", OverlayKind::alerts, [](auto&) {});
  auto score = tick_overlay_with<overlay_store::ScoreSettings>("score", OverlayKind::score, [](auto&) {});
  TickFixture f({alerts, score});
  f.state->live.with([&](LiveData& live) {
    PreviewState& shown = live.previews["alerts"];
    shown.alerts.gap_ms = 0;
    (void)push(shown.alerts, Alert{.type = overlay_store::AlertType::gift}, 2000, kTickT0);
    (void)push(shown.alerts, Alert{.type = overlay_store::AlertType::follow}, 3000, kTickT0);
    (void)push(live.previews["score"].cards, PreviewCard{}, 1500, kTickT0);
  });
  EXPECT_EQ(f.tick(), kTickT0 + 1500) << "the card's end comes first";
  f.clock->set(kTickT0 + 1500);
  auto before = f.signal();
  EXPECT_EQ(f.tick(), kTickT0 + 2000) << "then the first alert's end";
  EXPECT_GT(f.signal(), before) << "the card left the screen";
  f.clock->set(kTickT0 + 2000);
  before = f.signal();
  EXPECT_EQ(f.tick(), kTickT0 + 5000) << "the second alert's end";
  EXPECT_GT(f.signal(), before);
  f.state->live.with([](LiveData& live) {
    const PreviewState& shown = live.previews["alerts"];
    ASSERT_TRUE(shown.alerts.current);
    EXPECT_EQ(shown.alerts.current->item.type, overlay_store::AlertType::follow);
    EXPECT_FALSE(live.previews["score"].cards.current);
  });
  f.clock->set(kTickT0 + 5000);
  (void)f.tick();
  EXPECT_FALSE(f.state->live.with([](LiveData& live) { return live.previews["alerts"].alerts.current.has_value(); }));
}

TEST(OverlayTickTask, ARestingTaskResetsADailyGoalWhenTheDayTurns) {
  constexpr std::uint64_t kMidnight = 1'700'006'400'000;  // 2023-11-15 00:00, UTC
  auto goal = tick_overlay_with<overlay_store::GoalSettings>(
      "goal", OverlayKind::goal_bar,
      [](overlay_store::GoalSettings& s) { s.periode = overlay_store::GoalPeriod::jour; });
  TickFixture f({goal});
  overlay_store::GoalState stored;
  stored.current = 40;
  stored.day = "2023-11-13";
  f.stores->state.goals->with([&](overlay_store::Goals& goals) { goals.goals["goal"] = stored; });
  f.clock->set(kMidnight - 20);
  async::Runtime runtime;
  async::CancellationToken token;
  // A long longest wait: only the rest until the next day can bring the next tick.
  runtime.spawn(overlay_tick_task(f.state, f.clock, token, std::chrono::hours(1)));
  auto day = [&] {
    return f.stores->state.goals->with([](overlay_store::Goals& g) { return g.goals.at("goal").day; });
  };
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return day() == "2023-11-14"; })) << "the first tick";
  f.clock->set(kMidnight + 1);
  EXPECT_TRUE(trovalen::testing::wait_until([&] { return day() == "2023-11-15"; })) << "no change came: the rest ended";
  token.cancel();
  runtime.stop_and_join();
}

TEST(OverlayTickTask, AChangeWakesItBeforeTheLongestWait) {
  auto alerts = tick_overlay("alerts", OverlayKind::alerts);
  TickFixture f({alerts});
  async::Runtime runtime;
  async::CancellationToken token;
  // A long longest wait: only the change can make the tick run again soon.
  runtime.spawn(overlay_tick_task(f.state, f.clock, token, std::chrono::hours(1)));
  f.state->live.with([](LiveData& live) { (void)push(live.alert_queues["alerts"].alerts, Alert{}, 1000, kTickT0); });
  f.clock->set(kTickT0 + 1000);
  f.state->changed.notify();
  bool left = false;
  for (int i = 0; i < 500 && !left; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
    left = f.state->live.with([](LiveData& live) { return !live.alert_queues["alerts"].alerts.current; });
  }
  EXPECT_TRUE(left) << "the shown alert's end was noticed after the change";
  token.cancel();
  runtime.stop_and_join();
}

}  // namespace
}  // namespace trovalen::overlay_live
