#include "overlay_live/launch_slots.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace trovalen::overlay_live {
namespace {

ShowPlay ls_media(std::string file) { return {MediaPlay{std::move(file), false}, {"Ana"}, {}, false, false}; }

ShowPlay ls_wheel(std::uint64_t spin_ms, bool silent = false) {
  WheelSpin spin;
  spin.index = 1;
  spin.spin_ms = spin_ms;
  spin.segments = {{"Perdu", "#000"}, {"Gagné", "#fff", std::nullopt, RuleLink{"r", "s"}}};
  spin.tick_sound = RuleSound{"s-tick.mp3"};
  spin.win_sound = RuleSound{"s-win.mp3"};
  return {std::move(spin), {"Ana", std::nullopt, "u1"}, {"prev"}, true, silent};
}

OverlayInstance ls_overlay() {
  OverlayInstance overlay;
  overlay.id = "w1";
  overlay.name = "Roue";
  overlay.settings = overlay_store::default_overlay_settings(overlay_store::OverlayKind::wheel);
  return overlay;
}

TEST(PushShow, IdleQueueStartsAtOnceAndTheNextWaitsForTheGap) {
  ShowQueue queue;
  EXPECT_EQ(push_show(queue, ls_media("a"), 1000, 10'000), 1U);
  ASSERT_TRUE(queue.current);
  EXPECT_EQ(queue.current->seq, 1U);
  EXPECT_EQ(queue.current->until_ms, 11'000U);
  EXPECT_EQ(push_show(queue, ls_media("b"), 1000, 10'100), 2U);
  EXPECT_EQ(queue.waiting.size(), 1U);

  LaunchMarks marks;
  struct Step {
    std::uint64_t now;
    std::optional<std::uint64_t> shown_seq;
  };
  const Step steps[] = {{11'000, std::nullopt}, {11'499, std::nullopt}, {11'500, 2}};
  for (const auto& step : steps) {
    (void)advance_launch_slot(queue, marks, step.now);
    EXPECT_EQ(queue.current ? std::optional(queue.current->seq) : std::nullopt, step.shown_seq) << step.now;
  }
}

TEST(PushShow, TheTwentyFirstWaitingShowDropsTheOldestNeverTheShownOne) {
  ShowQueue queue;
  for (int i = 0; i < 22; ++i) (void)push_show(queue, ls_media(std::to_string(i)), 60'000, 1000);
  EXPECT_EQ(queue.current->seq, 1U);
  EXPECT_EQ(queue.waiting.size(), kMaxWaitingShows);
  EXPECT_EQ(queue.dropped, 1U);
  EXPECT_EQ(queue.waiting.front().seq, 3U);
}

TEST(AdvanceLaunchSlot, StartAndResultAreAnnouncedOnceEach) {
  ShowQueue queue;
  LaunchMarks marks;
  (void)push_show(queue, ls_wheel(6000), 11'000, 1000);
  struct Step {
    std::uint64_t now;
    bool started, revealed, ended;
  };
  const Step steps[] = {
      {1000, true, false, false},   {1000, false, false, false},  // a second step at the same time
      {6999, false, false, false},  {7000, false, true, false},    {7000, false, false, false},
      {12'000, false, false, true}, {12'000, false, false, false},
  };
  for (const auto& step : steps) {
    const auto advance = advance_launch_slot(queue, marks, step.now);
    EXPECT_EQ(advance.announced.started.has_value(), step.started) << step.now;
    EXPECT_EQ(advance.announced.revealed.has_value(), step.revealed) << step.now;
    EXPECT_EQ(advance.announced.ended.has_value(), step.ended) << step.now;
  }
}

TEST(AdvanceLaunchSlot, AShowThatEndsUnrevealedStillGivesItsResult) {
  ShowQueue queue;
  LaunchMarks marks;
  (void)push_show(queue, ls_wheel(6000), 2000, 1000);  // shorter than its spin
  (void)advance_launch_slot(queue, marks, 1000);
  const auto advance = advance_launch_slot(queue, marks, 3000);
  ASSERT_TRUE(advance.announced.revealed);
  EXPECT_TRUE(advance.announced.ended);
}

TEST(LaunchSlotDueMs, RevealEndOrNextStart) {
  ShowQueue queue;
  LaunchMarks marks;
  EXPECT_EQ(launch_slot_due_ms(queue, marks), std::nullopt);
  (void)push_show(queue, ls_wheel(6000), 11'000, 1000);
  EXPECT_EQ(launch_slot_due_ms(queue, marks), 7000U);
  marks.last_revealed = 1;
  EXPECT_EQ(launch_slot_due_ms(queue, marks), 12'000U);
  (void)push_show(queue, ls_media("b"), 1000, 1000);
  (void)advance_launch_slot(queue, marks, 12'000);
  EXPECT_EQ(launch_slot_due_ms(queue, marks), 12'500U);
}

TEST(AddLaunchEffects, SoundsFeedAndLinkedRuns) {
  const auto overlay = ls_overlay();
  LastResults last;
  {
    ShowQueue queue;
    LaunchMarks marks;
    (void)push_show(queue, ls_wheel(0), 1000, 1000);
    OverlayEffects effects;
    add_launch_effects(effects, overlay, advance_launch_slot(queue, marks, 1000).announced, last);
    EXPECT_EQ(effects.sounds, (std::vector<RuleSound>{{"s-tick.mp3"}, {"s-win.mp3"}}));
    ASSERT_EQ(effects.feed.size(), 1U);
    EXPECT_EQ(effects.feed[0], (FeedEntry{"Roue", Viewer{"u1", "Ana", std::nullopt}, "Gagné"}));
    ASSERT_EQ(effects.linked.size(), 1U);
    EXPECT_EQ(effects.linked[0].chain, std::vector<std::string>{"prev"});
    EXPECT_TRUE(effects.linked[0].manual);
    EXPECT_EQ(last.at("w1"), (LinkedOutcome{"Gagné", RuleLink{"r", "s"}}));
    OverlayEffects at_end;
    add_launch_effects(at_end, overlay, advance_launch_slot(queue, marks, 2000).announced, last);
    EXPECT_TRUE(at_end.empty());  // the end of a show with a result does nothing more
  }
  {
    ShowQueue queue;
    LaunchMarks marks;
    (void)push_show(queue, ls_wheel(0, true), 1000, 1000);
    OverlayEffects silent;
    add_launch_effects(silent, overlay, advance_launch_slot(queue, marks, 1000).announced, last);
    EXPECT_TRUE(silent.sounds.empty());
    EXPECT_EQ(silent.linked.size(), 1U);
  }
  {
    ShowQueue queue;
    LaunchMarks marks;
    (void)push_show(queue, ls_media("m"), 1000, 1000);
    OverlayEffects started;
    add_launch_effects(started, overlay, advance_launch_slot(queue, marks, 1000).announced, last);
    EXPECT_TRUE(started.empty());
    OverlayEffects ended;
    add_launch_effects(ended, overlay, advance_launch_slot(queue, marks, 2000).announced, last);
    ASSERT_EQ(ended.linked.size(), 1U);  // the end of a media gives one linked run
    EXPECT_FALSE(ended.linked[0].outcome);
  }
}

// A play of a wheel stopped at `index` of `cases` (text and link of each).
ShowPlay ls_wheel_at(std::vector<std::pair<std::string, std::optional<RuleLink>>> cases, std::size_t index) {
  WheelSpin spin;
  spin.index = index;
  for (auto& [text, link] : cases) spin.segments.push_back({std::move(text), "#000", std::nullopt, std::move(link)});
  return {std::move(spin), {"Ana"}};
}

SlotsPlay ls_slots_at(std::vector<std::string> symbols, std::array<std::size_t, 3> reels,
                      std::optional<RuleLink> link) {
  SlotsPlay slots;
  slots.symbols = std::move(symbols);
  slots.spin.reels = reels;
  slots.link = std::move(link);
  return slots;
}

TEST(DrawOutcome, WheelAndSlotResultsWithTheirLinks) {
  const RuleLink win{"rule-1", "scene-1"};
  const RuleLink jackpot{"rule-2", "scene-1"};
  const std::vector<std::pair<std::string, std::optional<RuleLink>>> wheel{{"Rien", std::nullopt}, {"Gage", win}};
  struct Case {
    const char* name;
    ShowPlay play;
    std::optional<LinkedOutcome> outcome;
  };
  const Case cases[] = {
      {"a media draws nothing", ls_media("m"), std::nullopt},
      {"a wheel case with a link", ls_wheel_at(wheel, 1), LinkedOutcome{"Gage", win}},
      {"a wheel case without a link", ls_wheel_at(wheel, 0), LinkedOutcome{"Rien", std::nullopt}},
      {"a wheel index outside the cases", ls_wheel_at(wheel, 2), LinkedOutcome{}},
      {"a wheel index far outside the cases", ls_wheel_at(wheel, 4), LinkedOutcome{}},
      {"a wheel without cases", ls_wheel_at({}, 0), LinkedOutcome{}},
      {"slots with the outcome's link",
       {ls_slots_at({"A", "B", "C"}, {0, 0, 0}, jackpot), {"Ana"}},
       LinkedOutcome{"A A A", jackpot}},
      {"slots with a stop outside the symbols",
       {ls_slots_at({"A", "B", "C"}, {0, 9, 2}, std::nullopt), {"Ana"}},
       LinkedOutcome{"A ? C", std::nullopt}},
      {"emoji slots with a stop outside and a link",
       {ls_slots_at({"🍒", "7"}, {0, 5, 1}, RuleLink{"r", "s"}), {"Ana"}},
       LinkedOutcome{"🍒 ? 7", RuleLink{"r", "s"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(draw_outcome(c.play), c.outcome);
  }
}

TEST(DrawOutcome, SlotSymbolsKeepTheirPlacesEvenWhenEmpty) {
  EXPECT_EQ(slot_symbols_text(ls_slots_at({"", "B"}, {0, 1, 0}, std::nullopt)), " B ");
  EXPECT_EQ(slot_symbols_text(ls_slots_at({}, {0, 0, 0}, std::nullopt)), "? ? ?");
}

TEST(DrawOutcome, FinishedDrawCarriesTheLaunchAsItWas) {
  ShowPlay play = ls_wheel_at({{"Gage", std::nullopt}}, 0);
  play.viewer = LaunchViewer{"Lou", "https://img/a.webp", "42"};
  play.manual = true;
  play.chain = {"o-1"};
  EXPECT_EQ(finish_draw("Roue", std::move(play)), (FinishedDraw{"Roue",
                                                                LaunchViewer{"Lou", "https://img/a.webp", "42"},
                                                                true,
                                                                {"o-1"},
                                                                LinkedOutcome{"Gage", std::nullopt}}));
  EXPECT_EQ(finish_draw("Roue", ls_media("m")).outcome, std::nullopt);
}

}  // namespace
}  // namespace trovalen::overlay_live
