#include "overlay_live/game_steps.h"

#include "overlay_live/random_fake_for_test.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>

namespace trovalen::overlay_live {
namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

Viewer gs_viewer(std::string id) { return {id, "Nick " + id, std::nullopt}; }

OverlayInstance gs_overlay(overlay_store::OverlayKind kind, std::string name = "Jeu") {
  OverlayInstance overlay;
  overlay.id = "ov1";
  overlay.name = std::move(name);
  overlay.settings = overlay_store::default_overlay_settings(kind);
  return overlay;
}

template <class S>
OverlayInstance gs_overlay_with(overlay_store::OverlayKind kind, const S& settings) {
  auto overlay = gs_overlay(kind);
  *overlay.settings.template get_if<S>() = settings;
  return overlay;
}

TEST(DrawBelow, RejectsTheValuesThatWouldBiasTheRemainder) {
  struct Case {
    const char* name;
    std::uint64_t bound;
    std::deque<std::uint64_t> values;
    std::uint64_t expected;
    int drawn;
  };
  const Case cases[] = {
      {"100: the top 16 values are drawn again", 100, {kMax64, kMax64 - 15, 18446744073709551599ULL}, 99, 3},
      {"100: the last accepted value", 100, {18446744073709551599ULL}, 99, 1},
      {"power of two rejects nothing", 8, {kMax64}, 7, 1},
      {"bound 0 counts as 1", 0, {12345}, 0, 1},
      {"3: 2^64 mod 3 is 1, so the top value is drawn again", 3, {kMax64, 4}, 1, 2},
  };
  for (const auto& c : cases) {
    ScriptedRandom source(c.values);
    const auto value = draw_below(source, c.bound);
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(*value, c.expected) << c.name;
    EXPECT_EQ(source.drawn, c.drawn) << c.name;
  }
}

TEST(PickWeighted, WalksTheWeightsWithZeroCountingAsOne) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> weights;
    std::uint64_t value;
    std::size_t expected;
  };
  const Case cases[] = {
      {"0,0,2: value 0 is the first", {0, 0, 2}, 0, 0},
      {"0,0,2: value 1 is the second", {0, 0, 2}, 1, 1},
      {"0,0,2: values 2 and 3 are the third", {0, 0, 2}, 3, 2},
      {"all zero: equal chances", {0, 0, 0}, 2, 2},
      {"10,30: 10 is the second", {10, 30}, 10, 1},
  };
  for (const auto& c : cases) {
    ScriptedRandom source({c.value});
    const auto index = pick_weighted(source, c.weights);
    ASSERT_TRUE(index) << c.name;
    EXPECT_EQ(*index, c.expected) << c.name;
  }
  ScriptedRandom none({});
  EXPECT_EQ(pick_weighted(none, {}).value(), 0U);  // no symbol: no draw
}

TEST(SpinSlots, RollThenReels) {
  const std::vector<std::uint32_t> three = {1, 1, 1};
  struct Case {
    const char* name;
    std::vector<std::uint32_t> weights;
    std::uint32_t pct;
    std::deque<std::uint64_t> values;
    SlotsSpin expected;
  };
  const Case cases[] = {
      {"100 % always forces the jackpot", three, 100, {99, 2}, {{2, 2, 2}, SlotsResult::jackpot, true}},
      {"0 % never forces", three, 0, {0, 1, 1, 1}, {{1, 1, 1}, SlotsResult::jackpot, false}},
      {"a pair", three, 0, {50, 0, 2, 0}, {{0, 2, 0}, SlotsResult::pair, false}},
      {"all differ", three, 10, {10, 0, 1, 2}, {{0, 1, 2}, SlotsResult::lost, false}},
      {"single symbol: 0, 0, 0 and a jackpot", {5}, 0, {70}, {{0, 0, 0}, SlotsResult::jackpot, false}},
      {"single symbol forced", {5}, 50, {20}, {{0, 0, 0}, SlotsResult::jackpot, true}},
  };
  for (const auto& c : cases) {
    ScriptedRandom source(c.values);
    const auto spin = spin_slots(source, c.weights, c.pct);
    ASSERT_TRUE(spin) << c.name;
    EXPECT_EQ(*spin, c.expected) << c.name;
  }
  ScriptedRandom broken({});
  EXPECT_FALSE(spin_slots(broken, three, 0));
}

TEST(RaceStep, ContributionsStartAndEndTheRace) {
  RaceSettings settings;
  settings.min_coins = 5;
  settings.finish_coins = 100;
  settings.restart_s = 15;
  settings.link = RuleLink{"r1", "s1"};
  RaceState race;
  EXPECT_FALSE(race_step(race, settings, gs_viewer("a"), 4, 1000));  // below min_coins
  EXPECT_EQ(race.status, GameStatus::idle);
  EXPECT_FALSE(race_step(race, settings, gs_viewer("a"), 60, 1000));
  EXPECT_EQ(race.status, GameStatus::running);
  EXPECT_EQ(race.round, 1U);
  EXPECT_FALSE(race_step(race, settings, gs_viewer("b"), 90, 2000));
  const auto won = race_step(race, settings, gs_viewer("b"), 20, 3000);
  ASSERT_TRUE(won);
  EXPECT_EQ(won->text, "Nick b gagne la course");
  EXPECT_EQ(won->link, settings.link);
  EXPECT_EQ(race.status, GameStatus::finished);
  EXPECT_EQ(race.restart_at_ms, 18000U);
  // Later contributions change nothing until the race runs again.
  EXPECT_FALSE(race_step(race, settings, gs_viewer("a"), 500, 4000));
  EXPECT_EQ(race.winner, gs_viewer("b"));

  RaceSettings manual = settings;
  manual.auto_start = false;
  RaceState idle;
  EXPECT_FALSE(race_step(idle, manual, gs_viewer("a"), 500, 1000));
  EXPECT_TRUE(idle.tally.entries.empty());
}

TEST(BattleFinish, TextsOfWinsAndTies) {
  BattleSettings settings;
  settings.teams[0].name = "Rouge";
  settings.teams[1].name = "Bleu";
  settings.win_sound = RuleSound{"s-win.mp3"};
  struct Case {
    const char* name;
    std::uint64_t first, second;
    BattleWinner winner;
    bool top_contributor;
    const char* text;
    const char* viewer;
    bool sound;
  };
  const Case cases[] = {
      {"tie with both scores", 1500, 1500, BattleWinner::tie(), false, "Égalité (1\u202F500 \u2013 1\u202F500)",
       nullptr, false},
      {"win of a side with no contributor", 12, 30, BattleWinner::won_by(1), false, "Équipe Bleu gagne (12 \u2013 30)",
       "Équipe Bleu", true},
      {"win names the top contributor", 40, 2, BattleWinner::won_by(0), true, "Équipe Rouge gagne (40 \u2013 2)",
       "Nick top", true},
  };
  for (const auto& c : cases) {
    BattleState battle;
    battle.status = GameStatus::running;
    battle.scores.teams = {c.first, c.second};
    battle.clock = {10'000, 0};
    if (c.top_contributor) battle.tops.teams[0].entries.push_back({gs_viewer("top"), 40, 1});
    const auto outcome = battle_finish(battle, settings, c.winner, 4000);
    EXPECT_EQ(outcome.text, c.text) << c.name;
    EXPECT_EQ(outcome.sound.has_value(), c.sound) << c.name;
    EXPECT_EQ(outcome.viewer.has_value(), c.viewer != nullptr) << c.name;
    if (c.viewer) {
      EXPECT_EQ(outcome.viewer->nick, c.viewer) << c.name;
    }
    EXPECT_EQ(battle.status, GameStatus::finished) << c.name;
    EXPECT_EQ(battle.clock, (Countdown{std::nullopt, 6000})) << c.name;
  }
}

TEST(ThroneStep, NewKingsAndTheRuleGap) {
  ThroneSettings settings;
  settings.min_coins = 10;
  settings.announce_s = 5;
  settings.rule_gap_s = 60;
  settings.link = RuleLink{"r", "s"};
  ThroneState throne;
  EXPECT_FALSE(throne_step(throne, settings, gs_viewer("a"), 0, 1000));
  EXPECT_FALSE(throne_step(throne, settings, gs_viewer("a"), 9, 1000));  // below min, no row yet
  const auto first = throne_step(throne, settings, gs_viewer("a"), 10, 1000);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "Nouveau roi : Nick a");
  EXPECT_EQ(first->link, settings.link);
  EXPECT_EQ(throne.reigns, 1U);
  EXPECT_EQ(throne.announce->until_ms, 6000U);
  // The king's own contribution never makes a new reign, even below the minimum.
  EXPECT_FALSE(throne_step(throne, settings, gs_viewer("a"), 5, 2000));
  EXPECT_EQ(throne.tally.entries[0].total, 15U);
  EXPECT_EQ(throne.reigns, 1U);
  // Equal is not enough; strictly above takes the throne, but the rule waits for its gap.
  EXPECT_FALSE(throne_step(throne, settings, gs_viewer("b"), 15, 3000));
  const auto second = throne_step(throne, settings, gs_viewer("b"), 1, 4000);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->link);
  EXPECT_EQ(throne.announce->old_king, gs_viewer("a"));
  EXPECT_EQ(throne.announce_seq, 2U);
  const auto third = throne_step(throne, settings, gs_viewer("a"), 100, 61'000);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->link, settings.link);
  EXPECT_EQ(throne.last_rule_ms, 61'000U);
}

TEST(AdvanceGameState, TimedStepsByKind) {
  using overlay_store::OverlayKind;
  BattleSettings timed;
  timed.mode = overlay_store::BattleMode::timer;
  timed.timer_s = 180;
  BattleSettings to_goal;
  to_goal.goal = 40;
  to_goal.auto_restart = true;
  to_goal.restart_s = 10;

  {  // a running timed battle without a clock gets one
    GameState state = BattleState{GameStatus::running};
    const auto advance = advance_game_state(state, gs_overlay_with(OverlayKind::battle, timed), 1000);
    EXPECT_TRUE(advance.changed);
    EXPECT_EQ(std::get<BattleState>(state).clock, (Countdown{181'000, 180'000}));
  }
  {  // goal reached by both sides at once: a tie without sound, viewer or link
    BattleState battle{GameStatus::running};
    battle.scores.teams = {40, 40};
    GameState state = battle;
    const auto advance = advance_game_state(state, gs_overlay_with(OverlayKind::battle, to_goal), 1000);
    ASSERT_TRUE(advance.outcome);
    EXPECT_EQ(advance.outcome->text, "Égalité (40 \u2013 40)");
    EXPECT_FALSE(advance.outcome->sound || advance.outcome->viewer || advance.outcome->link);
    EXPECT_EQ(std::get<BattleState>(state).restart_at_ms, 11'000U);
    // the restart comes at its time: scores, tallies and winner cleared, one round more
    EXPECT_FALSE(advance_game_state(state, gs_overlay_with(OverlayKind::battle, to_goal), 10'999).changed);
    EXPECT_TRUE(advance_game_state(state, gs_overlay_with(OverlayKind::battle, to_goal), 11'000).changed);
    const auto& again = std::get<BattleState>(state);
    EXPECT_EQ(again.status, GameStatus::running);
    EXPECT_EQ(again.scores.teams[0], 0U);
    EXPECT_EQ(again.round, 1U);
    EXPECT_FALSE(again.winner);
  }
  {  // a clock that ran out with 12 and 30 is won by the second team
    BattleState battle{GameStatus::running};
    battle.scores.teams = {12, 30};
    battle.clock = {5000, 0};
    GameState state = battle;
    const auto advance = advance_game_state(state, gs_overlay_with(OverlayKind::battle, timed), 5000);
    ASSERT_TRUE(advance.outcome);
    EXPECT_EQ(std::get<BattleState>(state).winner, BattleWinner::won_by(1));
    EXPECT_EQ(std::get<BattleState>(state).clock, (Countdown{std::nullopt, 0}));
  }
  {  // a finished race whose restart time passed goes back to idle
    RaceState race{GameStatus::finished};
    race.tally.entries.push_back({gs_viewer("a"), 5, 1});
    race.winner = gs_viewer("a");
    race.restart_at_ms = 2000;
    race.round = 3;
    GameState state = race;
    EXPECT_TRUE(advance_game_state(state, gs_overlay(OverlayKind::race), 2000).changed);
    EXPECT_EQ(std::get<RaceState>(state), (RaceState{GameStatus::idle, {}, std::nullopt, std::nullopt, 4}));
  }
  {  // an auction closing without any bid
    AuctionState auction{GameStatus::running};
    auction.clock = {3000, 0};
    GameState state = auction;
    const auto advance = advance_game_state(state, gs_overlay(OverlayKind::auction), 3500);
    ASSERT_TRUE(advance.outcome);
    EXPECT_EQ(advance.outcome->text, "Aucune offre");
    EXPECT_FALSE(advance.outcome->viewer);
    const auto& closed = std::get<AuctionState>(state);
    EXPECT_TRUE(closed.ended);
    EXPECT_EQ(closed.status, GameStatus::finished);
    EXPECT_FALSE(closed.winner);
  }
  {  // an auction won by its highest bid
    AuctionState auction{GameStatus::running};
    auction.clock = {3000, 0};
    auction.tally.entries = {{gs_viewer("a"), 1200, 1}, {gs_viewer("b"), 1500, 2}};
    GameState state = auction;
    const auto advance = advance_game_state(state, gs_overlay(OverlayKind::auction), 3000);
    ASSERT_TRUE(advance.outcome);
    EXPECT_EQ(advance.outcome->text, "Nick b remporte l'enchère (1500 pièces)");
    EXPECT_EQ(std::get<AuctionState>(state).winner->amount, 1500U);
  }
  {  // a throne announce whose end equals now is removed
    ThroneState throne;
    throne.announce = overlay_store::Announce{1, gs_viewer("a"), std::nullopt, 7000};
    GameState state = throne;
    EXPECT_TRUE(advance_game_state(state, gs_overlay(OverlayKind::throne), 7000).changed);
    EXPECT_FALSE(std::get<ThroneState>(state).announce);
  }
}

TEST(AdvanceGameState, TimerAtZeroStaysRunningUntilItsEndIsAsked) {
  using overlay_store::OverlayKind;
  TimerSettings settings;
  settings.end_text = "FINI";
  settings.end_sound = RuleSound{"s-end.mp3"};
  const auto overlay = gs_overlay_with(OverlayKind::timer, settings);

  TimerState timer{GameStatus::running};
  timer.clock = {10'000, 0};
  GameState state = timer;
  EXPECT_FALSE(advance_game_state(state, overlay, 9999).changed);
  const auto at_zero = advance_game_state(state, overlay, 10'000);
  EXPECT_TRUE(at_zero.changed);
  EXPECT_FALSE(at_zero.outcome);
  EXPECT_EQ(std::get<TimerState>(state).status, GameStatus::running);
  EXPECT_EQ(std::get<TimerState>(state).clock, (Countdown{std::nullopt, 0}));
  EXPECT_FALSE(std::get<TimerState>(state).ended);
  EXPECT_FALSE(advance_game_state(state, overlay, 20'000).changed);  // nothing more while at zero

  timer.end_requested = true;
  state = timer;
  const auto ended = advance_game_state(state, overlay, 10'000);
  ASSERT_TRUE(ended.outcome);
  EXPECT_EQ(ended.outcome->text, "FINI");
  EXPECT_EQ(ended.outcome->sound, settings.end_sound);
  EXPECT_EQ(std::get<TimerState>(state).status, GameStatus::finished);
  EXPECT_TRUE(std::get<TimerState>(state).ended);
  EXPECT_EQ(std::get<TimerState>(state).clock, Countdown{});
}

TEST(GameDueMs, DeadlinesByStatus) {
  BattleState finished_battle{GameStatus::finished};
  finished_battle.restart_at_ms = 900;
  BattleState running_battle{GameStatus::running};
  running_battle.clock = {700, 0};
  RaceState running_race{GameStatus::running};
  TimerState paused_timer{GameStatus::paused};
  paused_timer.clock = {500, 0};
  EXPECT_EQ(game_due_ms(finished_battle), 900U);
  EXPECT_EQ(game_due_ms(running_battle), 700U);
  EXPECT_EQ(game_due_ms(running_race), std::nullopt);
  EXPECT_EQ(game_due_ms(paused_timer), std::nullopt);
}

TEST(GameOutcomeEffects, SoundFeedAndLinkedRuns) {
  using overlay_store::OverlayKind;
  const GameOutcome outcome{RuleSound{"s-a.mp3"}, std::nullopt, "Résultat", RuleLink{"r", "s"}};
  OverlayEffects effects;
  add_game_outcome_effects(effects, gs_overlay(OverlayKind::race, "  Ma course "), outcome);
  ASSERT_EQ(effects.sounds.size(), 1U);
  ASSERT_EQ(effects.feed.size(), 1U);
  EXPECT_EQ(effects.feed[0].viewer.nick, "Ma course");  // no viewer: named after the overlay
  ASSERT_EQ(effects.linked.size(), 1U);
  EXPECT_EQ(effects.linked[0].outcome, (LinkedOutcome{"Résultat", RuleLink{"r", "s"}}));

  OverlayEffects sound_only;
  collect_effect_sound(sound_only, outcome);
  EXPECT_EQ(sound_only, (OverlayEffects{{RuleSound{"s-a.mp3"}}, {}, {}}));

  TimerSettings timer;
  timer.links = {RuleLink{"r1", "s"}, RuleLink{"r2", "s"}};
  OverlayEffects ends;
  add_timer_end_effects(ends, gs_overlay(OverlayKind::timer), timer,
                        GameOutcome{std::nullopt, std::nullopt, "FIN", {}});
  EXPECT_EQ(ends.linked.size(), 2U);
  OverlayEffects unlinked;
  add_timer_end_effects(unlinked, gs_overlay(OverlayKind::timer), TimerSettings{}, GameOutcome{});
  ASSERT_EQ(unlinked.linked.size(), 1U);
  EXPECT_FALSE(unlinked.linked[0].outcome->link);
}

TEST(OutcomeViewer, BlankNicksAndIds) {
  EXPECT_EQ(outcome_viewer(Viewer{"  ", "Ana", "a.png"}, "Roue"), (Viewer{"", "Ana", "a.png"}));
  EXPECT_EQ(outcome_viewer(Viewer{"id", " ", std::nullopt}, "Roue"), (Viewer{"", "Roue", std::nullopt}));
  EXPECT_EQ(outcome_viewer(std::nullopt, "Roue"), (Viewer{"", "Roue", std::nullopt}));
}

}  // namespace
}  // namespace trovalen::overlay_live
