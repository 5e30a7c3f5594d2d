#include "overlay_live/timer_additions.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::overlay_live {
namespace {

using overlay_store::GameStatus;
using overlay_store::GiftTime;
using overlay_store::TimerGiftMode;

constexpr std::uint64_t kTaNow = 1'000'000;

TimerState ta_running(std::uint64_t left_ms) {
  TimerState state;
  state.status = GameStatus::running;
  state.clock = {kTaNow + left_ms, 0};
  state.round = 3;
  return state;
}

TimerState ta_paused(std::uint64_t left_ms) {
  TimerState state;
  state.status = GameStatus::paused;
  state.clock = {std::nullopt, left_ms};
  return state;
}

TimerState ta_finished() {
  TimerState state;
  state.status = GameStatus::finished;
  state.ended = true;
  state.end_requested = true;
  state.clock = {std::nullopt, 0};
  state.round = 4;
  return state;
}

TimerState ta_with(TimerState state, auto change) {
  change(state);
  return state;
}

TimerSettings ta_settings(auto change) {
  TimerSettings settings;
  change(settings);
  return settings;
}

std::uint64_t ta_left(const TimerState& state) {
  if (state.clock.ends_at_ms) return *state.clock.ends_at_ms - kTaNow;
  return state.clock.left_ms;
}

const GiftRef kTaRose{5655, "Rose", 1};

TEST(TimerAdd, LiveEventsAddTheirWorthWithinTheCap) {
  struct Case {
    const char* name;
    TimerState state;
    TimerSettings settings;
    TimerEvent event;
    bool added;
    std::uint64_t left_after_ms;  // meaningful when added
    std::uint32_t count = 1;
  };
  const auto follow15 = ta_settings([](auto& s) { s.follow_s = 15, s.cap_s = 40; });
  const Case cases[] = {
      {"an idle timer takes nothing", TimerState{}, follow15, TimerFollow{}, false, 0},
      {"a follow of 15 s with 30 s left and a 40 s cap adds 10 s", ta_running(30'000), follow15, TimerFollow{}, true,
       40'000},
      {"nothing with the cap's 40 s left", ta_running(40'000), follow15, TimerFollow{}, false, 0},
      {"a running timer whose end was asked takes nothing",
       ta_with(ta_running(10'000), [](auto& s) { s.end_requested = true; }), follow15, TimerFollow{}, false, 0},
      {"a paused timer's added time goes to what it keeps", ta_paused(5'000),
       ta_settings([](auto& s) { s.sub_s = 2.5; }), TimerSubscribe{}, true, 7'500},
      {"3 roses per coin at 0.5 s worth 3 diamonds add 1.5 s", ta_running(0),
       ta_settings([](auto& s) { s.per_coin_s = 0.5; }), TimerGift{kTaRose, 3, 3}, true, 1'500, 3},
      {"no coin worth adds nothing", ta_running(0), ta_settings([](auto& s) { s.per_coin_s = 0; }),
       TimerGift{kTaRose, 3, 3}, false, 0},
      {"per gift, a count of 0 counts once", ta_running(0),
       ta_settings([](auto& s) { s.gift_mode = TimerGiftMode::per_gift, s.per_gift_s = 4; }), TimerGift{kTaRose, 0, 0},
       true, 4'000, 1},
      {"the gift's own seconds win over the mode", ta_running(0), ta_settings([](auto& s) {
         s.gift_times = {GiftTime{1, "", 9}, GiftTime{5655, "", 7}, GiftTime{5655, "", 1}};
       }),
       TimerGift{kTaRose, 2, 2}, true, 14'000, 2},
      {"a share worth 0 s adds nothing", ta_running(0), TimerSettings{}, TimerShare{}, false, 0},
      {"a huge worth stops at the largest addition", ta_running(0), ta_settings([](auto& s) { s.per_coin_s = 1e9; }),
       TimerGift{kTaRose, 1, 1'000'000}, true, kMaxTimerAddMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimerState state = c.state;
    EXPECT_EQ(timer_add(state, c.settings, Viewer{"1", "Lou", {}}, c.event, kTaNow), c.added);
    if (!c.added) {
      EXPECT_EQ(state, c.state);
      continue;
    }
    EXPECT_EQ(ta_left(state), c.left_after_ms);
    ASSERT_EQ(state.adds.size(), 1u);
    EXPECT_EQ(state.adds[0].count, c.count);
    EXPECT_EQ(state.adds[0].viewer->nick, "Lou");
    EXPECT_EQ(state.adds[0].gift.has_value(), std::holds_alternative<TimerGift>(c.event));
    EXPECT_EQ(state.added_ms, static_cast<std::uint64_t>(state.adds[0].ms));
  }
}

TEST(TimerAdd, LikesCountInStepsAndKeepTheRest) {
  const auto settings = ta_settings([](auto& s) { s.likes_every = 100, s.likes_s = 2; });
  TimerState state = ta_running(0);
  EXPECT_FALSE(timer_add(state, settings, std::nullopt, TimerLikes{70}, kTaNow));
  EXPECT_EQ(state.likes_carry, 70u);
  EXPECT_TRUE(state.adds.empty());
  EXPECT_TRUE(timer_add(state, settings, std::nullopt, TimerLikes{50}, kTaNow));
  EXPECT_EQ(state.likes_carry, 20u);
  EXPECT_EQ(ta_left(state), 2'000u);
  EXPECT_EQ(state.adds.back().what, TimerAddKind::likes);
  EXPECT_EQ(state.adds.back().count, 100u);
  // Likes worth nothing leave the carry alone; a step below 2 counts every like.
  EXPECT_FALSE(timer_add(state, ta_settings([](auto& s) { s.likes_s = 0; }), std::nullopt, TimerLikes{50}, kTaNow));
  EXPECT_EQ(state.likes_carry, 20u);
  EXPECT_TRUE(timer_add(state, ta_settings([](auto& s) { s.likes_every = 0, s.likes_s = 1; }), std::nullopt,
                        TimerLikes{3}, kTaNow));
  EXPECT_EQ(state.adds.back().count, 23u);
  EXPECT_EQ(state.likes_carry, 0u);
}

TEST(TimerAdd, FinishedTimerRestartedByAnAdditionClearsEnded) {
  TimerState state = ta_finished();
  ASSERT_TRUE(timer_add(state, ta_settings([](auto& s) { s.share_s = 5; }), std::nullopt, TimerShare{}, kTaNow));
  EXPECT_EQ(state.status, GameStatus::running);
  EXPECT_FALSE(state.ended);
  EXPECT_FALSE(state.end_requested);
  EXPECT_EQ(state.clock, (overlay_store::Countdown{kTaNow + 5'000, 0}));
  EXPECT_EQ(state.round, 4u);
}

TEST(TimerAdd, KeepsTheEightLatestAdditions) {
  TimerState state = ta_running(0);
  const auto settings = ta_settings([](auto& s) { s.follow_s = 1; });
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(timer_add(state, settings, std::nullopt, TimerFollow{}, kTaNow));
  std::vector<std::uint64_t> seqs;
  for (const auto& add : state.adds) seqs.push_back(add.seq);
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(state.next_seq, 10u);
}

ActionRef ta_action(const char* id, const char* params) { return {"overlay", id, boost::json::parse(params)}; }

TEST(OverlayTimerAction, AnswersAndChanges) {
  struct Case {
    const char* name;
    TimerState state;
    std::uint32_t cap_s;
    ActionRef action;
    std::expected<std::string, std::string> answer;
    bool changed;
    std::uint64_t left_after_ms;  // meaningful when changed
  };
  using std::unexpected;
  const Case cases[] = {
      {"60 s left at a 60 s cap", ta_running(60'000), 60, ta_action("timer_add", R"({"seconds": 30})"),
       unexpected("Le plafond du timer est atteint."), false, 0},
      {"a finished timer counts the whole addition", ta_finished(), 600, ta_action("timer_add", R"({"seconds": 90})"),
       "Timer : +1 min 30 s", true, 90'000},
      {"an idle timer", TimerState{}, 0, ta_action("timer_add", R"({"seconds": 5})"),
       unexpected("Le timer n'est pas démarré."), false, 0},
      {"a running timer whose end was asked", ta_with(ta_running(5'000), [](auto& s) { s.end_requested = true; }), 0,
       ta_action("timer_add", R"({"seconds": 5})"), unexpected("Le timer n'est pas démarré."), false, 0},
      {"a paused timer whose end was asked", ta_with(ta_paused(5'000), [](auto& s) { s.end_requested = true; }), 0,
       ta_action("timer_add", R"({"seconds": 5})"), unexpected("Le plafond du timer est atteint."), false, 0},
      {"seconds given as text count as 0", ta_running(5'000), 0, ta_action("timer_add", R"({"seconds": "30"})"),
       "Timer : +0 s", false, 0},
      {"seconds below 0.01 count as 0", ta_paused(5'000), 0, ta_action("timer_add", R"({"seconds": 0.001})"),
       "Timer : +0 s", false, 0},
      {"a paused timer", ta_paused(5'000), 0, ta_action("timer_add", R"({"seconds": 1.5})"), "Timer : +1,5 s", true,
       6'500},
      {"a removal of 15 s", ta_running(50'000), 0, ta_action("timer_add", R"({"seconds": 15, "remove": true})"),
       "Timer : \u221215 s", true, 35'000},
      {"removing more than is left ends the timer", ta_running(10'000), 0,
       ta_action("timer_add", R"({"seconds": 15, "remove": true})"), "Timer : \u221215 s", true, 0},
      {"a removal from an idle timer", TimerState{}, 0, ta_action("timer_add", R"({"seconds": 15, "remove": true})"),
       unexpected("Le timer n'est pas démarré."), false, 0},
      {"another action", ta_running(5'000), 0, ta_action("timer_pause", "{}"), unexpected("Action inconnue."), false,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimerState state = c.state;
    const auto settings = ta_settings([&](auto& s) { s.cap_s = c.cap_s; });
    const auto result = run_overlay_timer_action(state, settings, c.action, std::nullopt, kTaNow);
    EXPECT_EQ(result.answer, c.answer);
    EXPECT_EQ(result.changed, c.changed);
    EXPECT_EQ(result.publish, c.answer.has_value());
    if (!c.changed) {
      EXPECT_EQ(state, c.state);
      continue;
    }
    EXPECT_EQ(ta_left(state), c.left_after_ms);
    EXPECT_EQ(state.round, c.state.round);
  }
}

TEST(OverlayTimerAction, CappedAdditionAnswersTheAppliedAmount) {
  TimerState state = ta_running(50'000);
  const Viewer lou{"1", "Lou", std::nullopt};
  const auto result = run_overlay_timer_action(state, ta_settings([](auto& s) { s.cap_s = 60; }),
                                               ta_action("timer_add", R"({"seconds": 30})"), lou, kTaNow);
  EXPECT_EQ(result.answer, "Timer : +10 s");
  EXPECT_EQ(ta_left(state), 60'000u);
  ASSERT_EQ(state.adds.size(), 1u);
  EXPECT_EQ(state.adds[0], (overlay_store::TimerAdd{1, 10'000, TimerAddKind::manual, lou, std::nullopt, 1}));
  EXPECT_EQ(state.added_ms, 10'000u);
  EXPECT_EQ(state.peak_ms, 60'000u);
}

TEST(OverlayTimerAction, FinishedTimerRestartedByAnAdditionClearsEnded) {
  TimerState state = ta_finished();
  const auto result = run_overlay_timer_action(state, TimerSettings{}, ta_action("timer_add", R"({"seconds": 5})"),
                                               std::nullopt, kTaNow);
  ASSERT_TRUE(result.answer);
  EXPECT_EQ(state.status, GameStatus::running);
  EXPECT_FALSE(state.ended);
  EXPECT_FALSE(state.end_requested);
}

TEST(OverlayTimerAction, ResetStartsAFreshCountdownWithinTheCap) {
  TimerState state = ta_with(ta_finished(), [](auto& s) {
    s.next_seq = 7;
    s.adds = {overlay_store::TimerAdd{7, 1000}};
    s.likes_carry = 40;
    s.added_ms = 9;
  });
  const auto result = run_overlay_timer_action(state, ta_settings([](auto& s) { s.start_s = 300, s.cap_s = 120; }),
                                               ta_action("timer_reset", "{}"), std::nullopt, kTaNow);
  EXPECT_EQ(result.answer, "Timer relancé");
  EXPECT_TRUE(result.changed && result.publish);
  TimerState expected;
  expected.status = GameStatus::running;
  expected.clock = {kTaNow + 120'000, 120'000};
  expected.peak_ms = 300'000;
  expected.next_seq = 7;
  expected.round = 5;
  EXPECT_EQ(state, expected);
}

TEST(OverlayTimerAction, RemovalIsToldApartForTheMissingOverlayText) {
  EXPECT_TRUE(is_timer_removal(ta_action("timer_add", R"({"seconds": 1, "remove": true})")));
  EXPECT_FALSE(is_timer_removal(ta_action("timer_add", R"({"seconds": 1, "remove": "true"})")));
  EXPECT_FALSE(is_timer_removal(ta_action("timer_add", R"([true])")));
  EXPECT_FALSE(is_timer_removal(ta_action("timer_reset", R"({"remove": true})")));
}

TEST(TimerControl, AdjustAndEnd) {
  struct Case {
    const char* name;
    TimerState state;
    TimerOperation operation;
    std::int64_t amount_ms;
    std::expected<void, std::string> answer;
    bool changed;
    std::optional<std::int64_t> recorded_ms;
  };
  using std::unexpected;
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const Case cases[] = {
      {"an idle timer",
       TimerState{},
       TimerOperation::adjust,
       5'000,
       unexpected("Le timer n'est pas démarré."),
       false,
       {}},
      {"a finished timer", ta_finished(), TimerOperation::end, 0, unexpected("Le timer n'est pas démarré."), false, {}},
      {"added within the cap", ta_running(50'000), TimerOperation::adjust, 30'000, {}, true, 10'000},
      {"nothing fits under the cap",
       ta_paused(60'000),
       TimerOperation::adjust,
       1,
       unexpected("Le plafond du timer est atteint."),
       false,
       {}},
      {"an end already asked",
       ta_with(ta_running(0), [](auto& s) { s.end_requested = true; }),
       TimerOperation::adjust,
       1'000,
       unexpected("Le plafond du timer est atteint."),
       false,
       {}},
      {"removed from a running timer", ta_running(50'000), TimerOperation::adjust, -20'000, {}, true, -20'000},
      {"removed from a paused timer", ta_paused(50'000), TimerOperation::adjust, -20'000, {}, true, -20'000},
      {"the smallest amount ends the timer", ta_paused(50'000), TimerOperation::adjust, kMin, {}, true, -50'000},
      {"ended now", ta_paused(50'000), TimerOperation::end, 999, {}, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimerState state = c.state;
    const auto result =
        timer_control(state, ta_settings([](auto& s) { s.cap_s = 60; }), c.operation, c.amount_ms, kTaNow);
    EXPECT_EQ(result.answer, c.answer);
    EXPECT_EQ(result.changed, c.changed);
    EXPECT_EQ(state.adds.empty() ? std::nullopt : std::optional(state.adds.back().ms), c.recorded_ms);
  }
}

TEST(TimerControl, RemovingAllThatIsLeftAsksTheEnd) {
  for (TimerState state : {ta_running(10'000), ta_paused(10'000)}) {
    ASSERT_TRUE(timer_adjust(state, 0, TimerOperation::adjust, -10'000, kTaNow));
    EXPECT_EQ(state.status, GameStatus::running);
    EXPECT_TRUE(state.end_requested);
    EXPECT_EQ(state.clock, (overlay_store::Countdown{kTaNow, 0}));
    EXPECT_EQ(state.peak_ms, 0u);
    EXPECT_EQ(state.added_ms, 0u);
  }
}

TEST(TimerGameControl, StartStopReset) {
  TimerState state = ta_with(TimerState{}, [](auto& s) { s.paused_by_zeza = true; });
  ASSERT_TRUE(game_control(state, 600, 300, GameControl::start, kTaNow));
  EXPECT_EQ(state.clock, (overlay_store::Countdown{kTaNow + 300'000, 300'000}));
  EXPECT_EQ(state.peak_ms, 600'000u);
  EXPECT_EQ(state.round, 1u);
  state.paused_by_zeza = true;
  EXPECT_EQ(game_control(state, 600, 300, GameControl::start, kTaNow), std::unexpected("La partie est déjà en cours."));
  EXPECT_FALSE(state.paused_by_zeza);  // cleared even by a refused control
  // Stopped after its end passed, the clock keeps 1 ms so that it never looks not started.
  ASSERT_TRUE(game_control(state, 600, 300, GameControl::stop, kTaNow + 400'000));
  EXPECT_EQ(state.clock, (overlay_store::Countdown{std::nullopt, 1}));
  EXPECT_EQ(game_control(state, 600, 300, GameControl::stop, kTaNow), std::unexpected("La partie n'est pas en cours."));
  ASSERT_TRUE(game_control(state, 600, 300, GameControl::start, kTaNow));
  EXPECT_EQ(state.clock, (overlay_store::Countdown{kTaNow + 1, 1}));
  EXPECT_EQ(state.round, 1u);
  ASSERT_TRUE(game_control(state, 600, 300, GameControl::reset, kTaNow));
  EXPECT_EQ(state.status, GameStatus::idle);
  EXPECT_EQ(state.round, 1u);
  state.round = std::numeric_limits<std::uint32_t>::max();
  ASSERT_TRUE(game_control(state, 600, 0, GameControl::start, kTaNow));
  EXPECT_EQ(state.round, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(state.clock, (overlay_store::Countdown{kTaNow + 600'000, 600'000}));
}

TEST(FormatTimerDuration, FrenchTexts) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {10, "0,01 s"},
      {1500, "1,5 s"},
      {59000, "59 s"},
      {60500, "60,5 s"},
      {90000, "1 min 30 s"},
      {120000, "2 min"},
      {0, "0 s"},
      {4, "0 s"},
      {5, "0,01 s"},
      {59999, "60 s"},
      {3'600'000, "60 min"},
      {1'000'000'000'000, "16666666 min 40 s"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(format_timer_duration(ms), text) << ms;
}

}  // namespace
}  // namespace trovalen::overlay_live
