#include "overlay_live/game_commands.h"

#include "overlay_live/commands_fixture_for_test.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/state_copies.h"
#include "overlay_store/games_store.h"
#include "overlay_store/instance.h"
#include "overlay_store/store.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

using overlay_store::AuctionState;
using overlay_store::BattleMode;
using overlay_store::BattleSettings;
using overlay_store::BattleState;
using overlay_store::BattleWinner;
using overlay_store::Countdown;
using overlay_store::GameState;
using overlay_store::GameStatus;
using overlay_store::OverlayKind;
using overlay_store::OverlaySettings;
using overlay_store::RaceState;
using overlay_store::ThroneState;
using overlay_store::TimerState;

constexpr std::uint64_t kGameNow = 1'000'000;

OverlaySettings game_settings(OverlayKind kind) { return overlay_store::default_overlay_settings(kind); }

OverlaySettings timed_battle_settings(std::uint32_t timer_s) {
  auto settings = game_settings(OverlayKind::battle);
  settings.get_if<BattleSettings>()->mode = BattleMode::timer;
  settings.get_if<BattleSettings>()->timer_s = timer_s;
  return settings;
}

OverlaySettings timer_settings(std::uint32_t start_s, std::uint32_t cap_s) {
  auto settings = game_settings(OverlayKind::timer);
  settings.get_if<TimerSettings>()->start_s = start_s;
  settings.get_if<TimerSettings>()->cap_s = cap_s;
  return settings;
}

TEST(GameControls, EachGameMovesAsTheControlsSay) {
  const overlay_store::Viewer king{"k1", "Roi", std::nullopt};
  struct Case {
    const char* what;
    GameState before;
    OverlaySettings settings;
    GameControl control;
    GameState after;
  };
  const Case cases[] = {
      {"a held battle whose end has passed keeps 1 ms",
       BattleState{.status = GameStatus::running, .clock = {kGameNow - 5, 0}, .round = 1}, timed_battle_settings(180),
       GameControl::stop, BattleState{.status = GameStatus::paused, .clock = {std::nullopt, 1}, .round = 1}},
      {"a new timed battle starts a full clock and the next round",
       BattleState{.status = GameStatus::finished, .scores = {{3, 4}}, .winner = BattleWinner::won_by(1), .round = 2},
       timed_battle_settings(60), GameControl::start,
       BattleState{.status = GameStatus::running, .clock = {kGameNow + 60'000, 60'000}, .round = 3}},
      {"a held timed battle with no time left starts a full clock",
       BattleState{.status = GameStatus::paused, .scores = {{5, 1}}, .round = 1}, timed_battle_settings(60),
       GameControl::start,
       BattleState{
           .status = GameStatus::running, .scores = {{5, 1}}, .clock = {kGameNow + 60'000, 60'000}, .round = 1}},
      {"a held battle to a goal leaves its clock alone",
       BattleState{.status = GameStatus::paused, .clock = {std::nullopt, 700}, .round = 1},
       game_settings(OverlayKind::battle), GameControl::start,
       BattleState{.status = GameStatus::running, .clock = {std::nullopt, 700}, .round = 1}},
      {"a battle reset clears its round",
       BattleState{.status = GameStatus::paused, .scores = {{5, 1}}, .clock = {std::nullopt, 700}, .round = 4},
       game_settings(OverlayKind::battle), GameControl::reset, BattleState{}},
      {"an idle race in its first round counts round 1", RaceState{}, game_settings(OverlayKind::race),
       GameControl::start, RaceState{.status = GameStatus::running, .round = 1}},
      {"a finished race starts afresh",
       RaceState{.status = GameStatus::finished,
                 .tally = {{{king, 40, 1}}},
                 .winner = king,
                 .restart_at_ms = kGameNow + 5,
                 .round = 2},
       game_settings(OverlayKind::race), GameControl::start, RaceState{.status = GameStatus::running, .round = 3}},
      {"a finished throne only runs again",
       ThroneState{.status = GameStatus::finished, .tally = {{{king, 9, 1}}}, .king = king, .reigns = 2},
       game_settings(OverlayKind::throne), GameControl::start,
       ThroneState{.status = GameStatus::running, .tally = {{{king, 9, 1}}}, .king = king, .reigns = 2}},
      {"a throne reset keeps its announcement count",
       ThroneState{.status = GameStatus::running, .king = king, .since_ms = 4, .reigns = 2, .announce_seq = 7},
       game_settings(OverlayKind::throne), GameControl::reset, ThroneState{.announce_seq = 7}},
      {"a held auction resumes its clock", AuctionState{.status = GameStatus::paused, .clock = {std::nullopt, 900}},
       game_settings(OverlayKind::auction), GameControl::start,
       AuctionState{.status = GameStatus::running, .clock = {kGameNow + 900, 900}}},
      {"a finished auction opens a new round",
       AuctionState{.status = GameStatus::finished, .extended_ms = 30, .ended = true, .round = 1},
       game_settings(OverlayKind::auction), GameControl::start,
       AuctionState{.status = GameStatus::running, .clock = {kGameNow + 120'000, 120'000}, .round = 2}},
      {"a timer's countdown starts within its cap, its peak the whole start", TimerState{}, timer_settings(600, 300),
       GameControl::start,
       TimerState{
           .status = GameStatus::running, .clock = {kGameNow + 300'000, 300'000}, .peak_ms = 600'000, .round = 1}},
  };
  for (const auto& c : cases) {
    GameState state = c.before;
    ASSERT_TRUE(apply_game_control(state, c.settings, c.control, kGameNow)) << c.what;
    EXPECT_EQ(state, c.after) << c.what;
  }
}

TEST(GameControls, RefusalsChangeNothing) {
  struct Case {
    GameState before;
    OverlaySettings settings;
    GameControl control;
    std::string error;
  };
  const Case cases[] = {
      {BattleState{.status = GameStatus::running}, game_settings(OverlayKind::battle), GameControl::start,
       "La partie est déjà en cours."},
      {RaceState{}, game_settings(OverlayKind::race), GameControl::stop, "La partie n'est pas en cours."},
      {AuctionState{.status = GameStatus::finished}, game_settings(OverlayKind::auction), GameControl::stop,
       "La partie n'est pas en cours."},
      {ThroneState{}, game_settings(OverlayKind::race), GameControl::start, "Cet overlay n'est pas un jeu."},
      {RaceState{}, game_settings(OverlayKind::jar), GameControl::reset, "Cet overlay n'est pas un jeu."},
  };
  for (const auto& c : cases) {
    GameState state = c.before;
    const auto answer = apply_game_control(state, c.settings, c.control, kGameNow);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(state, c.before);
  }
}

TEST(GameControls, ActionWordsAreReadExactly) {
  struct Case {
    std::string_view action;
    std::optional<GameCommand> command;
  };
  const Case cases[] = {
      {"start", GameControl::start},
      {"stop", GameControl::stop},
      {"reset", GameControl::reset},
      {"end", TimerCommand{TimerOperation::end, 0}},
      {"adjust:5000", TimerCommand{TimerOperation::adjust, 5000}},
      {"adjust:  +5000 ", TimerCommand{TimerOperation::adjust, 5000}},
      {"adjust:-2000", TimerCommand{TimerOperation::adjust, -2000}},
      {"adjust:1000000000000", TimerCommand{TimerOperation::adjust, 1'000'000'000'000}},
      {"adjust:-1000000000000", TimerCommand{TimerOperation::adjust, -1'000'000'000'000}},
      {"adjust:1000000000001", std::nullopt},
      {"adjust:99999999999999999999999", std::nullopt},
      {"adjust:", std::nullopt},
      {"adjust:0", std::nullopt},
      {"adjust:+", std::nullopt},
      {"adjust:+-5", std::nullopt},
      {"adjust:1.5", std::nullopt},
      {"Start", std::nullopt},
      {"pause", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_game_action(c.action), c.command) << c.action;
}

// ---- Through the command table -------------------------------------------------------------------

class GameCommands : public LiveCommandsTest {
 protected:
  commands::CommandResult call(std::string_view id, std::string_view action, bool preview = false) {
    boost::json::object args{{"id", id}, {"action", action}};
    if (preview) args["apercu"] = true;
    return run("overlays_game_control", std::move(args));
  }
  std::string error(std::string_view id, std::string_view action, bool preview = false) {
    auto answer = call(id, action, preview);
    return answer ? "(accepted)" : answer.error();
  }
  void ok(std::string_view id, std::string_view action, bool preview = false) {
    auto answer = call(id, action, preview);
    ASSERT_TRUE(answer) << action << ": " << answer.error();
    EXPECT_TRUE(answer->is_null());
  }
  std::optional<GameState> stored(std::string_view id) const { return copy_game_state(*state, id); }
  // Writes the games file, so that the saving mark is clear.
  void save_games() const { ASSERT_TRUE(overlay_store::save_games_file(*stores->state.games, clock->now_ms())); }
  std::optional<GameState> preview_game(const std::string& id) const {
    auto preview = preview_of(id);
    return preview ? preview->game : std::nullopt;
  }
};

TEST_F(GameCommands, UnknownActionsAndWrongOverlaysAnswerTheirTexts) {
  const std::string jar = add_overlay(OverlayKind::jar);
  const std::string timer = add_overlay(OverlayKind::timer);
  struct Case {
    std::string id;
    const char* action;
    const char* error;
  };
  const Case cases[] = {
      {"absent", "Start", "Action inconnue."},
      {"absent", "pause", "Action inconnue."},
      {jar, "", "Action inconnue."},
      {timer, "adjust:0", "Action inconnue."},
      {timer, "adjust:1.5", "Action inconnue."},
      {"absent", "start", "Overlay introuvable."},
      {"absent", "end", "Overlay introuvable."},
      {jar, "end", "Cet overlay n'est pas un timer."},
      {jar, "adjust:5000", "Cet overlay n'est pas un timer."},
      {jar, "start", "Cet overlay n'est pas un jeu."},
      {timer, "end", "Le timer n'est pas démarré."},
      {timer, "stop", "La partie n'est pas en cours."},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.id, c.action), c.error) << c.id << " " << c.action;
  EXPECT_FALSE(stored(timer)) << "refusals store nothing";
  EXPECT_FALSE(stores->state.games->changed());
  EXPECT_TRUE(ui.sent.empty());
}

TEST_F(GameCommands, AStartCreatesTheGameSavesItAndPublishesTheStatuses) {
  const std::string battle = add_overlay(OverlayKind::battle);
  ok(battle, "start");
  EXPECT_EQ(stored(battle), (GameState{BattleState{.status = GameStatus::running, .round = 1}}));
  EXPECT_TRUE(stores->state.games->changed());
  EXPECT_EQ(ui.sent, std::vector<std::string>{fmt::format(R"({{"{}":"running"}})", battle)});

  save_games();
  EXPECT_EQ(error(battle, "start"), "La partie est déjà en cours.");
  EXPECT_EQ(stored(battle), (GameState{BattleState{.status = GameStatus::running, .round = 1}}));
  EXPECT_FALSE(stores->state.games->changed());
  EXPECT_EQ(ui.sent.size(), 1u);

  ok(battle, "stop");
  ok(battle, "reset");
  EXPECT_EQ(stored(battle), GameState{BattleState{}});
  EXPECT_EQ(ui.sent.back(), fmt::format(R"({{"{}":"idle"}})", battle));
}

TEST_F(GameCommands, AStateOfAnotherGameUnderTheIdIsDroppedEvenByARefusedControl) {
  const std::string race = add_overlay(OverlayKind::race);
  stores->state.games->change([&](overlay_store::GameStates& games) {
    games.insert_or_assign(race, ThroneState{.status = GameStatus::running});
  });
  save_games();
  EXPECT_EQ(error(race, "stop"), "La partie n'est pas en cours.");
  EXPECT_FALSE(stored(race));
  EXPECT_TRUE(stores->state.games->changed());
}

TEST_F(GameCommands, TimerAdjustmentsAndEndReachTheStoredTimer) {
  const std::string timer = add_overlay(OverlayKind::timer, [](OverlaySettings& settings) {
    settings.get_if<TimerSettings>()->start_s = 20;
    settings.get_if<TimerSettings>()->cap_s = 60;
  });
  const std::uint64_t now = clock->now_ms();
  ok(timer, "start");
  ok(timer, "adjust: +5000 ");
  ok(timer, "adjust:-2000");
  auto running = std::get<TimerState>(stored(timer).value());
  EXPECT_EQ(running.clock.ends_at_ms, now + 23'000);
  ASSERT_EQ(running.adds.size(), 2u);
  EXPECT_EQ(running.adds[0].ms, 5000);
  EXPECT_EQ(running.adds[1].ms, -2000);

  ok(timer, "adjust:60000");
  EXPECT_EQ(std::get<TimerState>(stored(timer).value()).clock.ends_at_ms, now + 60'000) << "bounded by the cap";
  EXPECT_EQ(error(timer, "adjust:1000"), "Le plafond du timer est atteint.");
  ok(timer, "end");
  const auto ended = std::get<TimerState>(stored(timer).value());
  EXPECT_TRUE(ended.end_requested);
  EXPECT_EQ(ended.clock, (Countdown{now, 0}));
}

TEST_F(GameCommands, PreviewControlsWorkOnThePreviewCopyOnly) {
  const std::string race = add_overlay(OverlayKind::race);
  ok(race, "start", true);
  EXPECT_EQ(preview_game(race), (GameState{RaceState{.status = GameStatus::running, .round = 1}}));
  EXPECT_FALSE(stored(race));
  EXPECT_FALSE(stores->state.games->changed());

  const std::string throne = add_overlay(OverlayKind::throne);
  ok(throne, "reset", true);  // a preview without a game copy resets all the same
  EXPECT_FALSE(preview_game(throne));
  ok(race, "reset", true);
  EXPECT_FALSE(preview_game(race));

  const std::string timer = add_overlay(OverlayKind::timer);
  EXPECT_EQ(error(timer, "end", true), "Le timer n'est pas démarré.");
  ok(timer, "start", true);
  ok(timer, "adjust:-1000", true);
  EXPECT_EQ(std::get<TimerState>(preview_game(timer).value()).clock.ends_at_ms, clock->now_ms() + 599'000);
  EXPECT_FALSE(stored(timer));
  EXPECT_FALSE(stores->state.games->changed());
}

TEST_F(GameCommands, PagesCopyEmptyJarsAbsentGamesAndPreviewedGoalsOfAtLeastOne) {
  const std::string jar = add_overlay(OverlayKind::jar);
  EXPECT_EQ(copy_jar_state(*state, jar), overlay_store::JarState{});
  EXPECT_FALSE(copy_game_state(*state, "absent"));
  EXPECT_EQ(goal_view(nullptr, 0).target, 1u);
  PreviewState preview = new_preview_state();
  EXPECT_EQ(goal_view(&preview, 250).target, 250u);
  preview.goal = overlay_store::GoalState{.current = 7, .target = 40};
  EXPECT_EQ(goal_view(&preview, 250), (overlay_store::GoalState{.current = 7, .target = 40}));
}

}  // namespace
}  // namespace trovalen::overlay_live
