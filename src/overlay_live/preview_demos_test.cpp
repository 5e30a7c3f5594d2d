#include "overlay_live/preview_demos.h"

#include "overlay_live/commands_fixture_for_test.h"
#include "overlay_live/preview_runner.h"
#include "overlay_live/random_fake_for_test.h"
#include "overlay_store/games_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace trovalen::overlay_live {
namespace {

using overlay_store::AlertType;
using overlay_store::GameStatus;
using overlay_store::OverlayKind;

class PreviewDemos : public LiveCommandsTest {
 protected:
  PreviewState press(const std::string& id, int times = 1) {
    for (int i = 0; i < times; ++i) EXPECT_TRUE(run_preview(*state, id, PreviewPress{}));
    return *preview_of(id);
  }
};

TEST(PreviewDraw, ThePressNumberPicksTheViewerTheGiftAndTheCount) {
  std::vector<DemoGift> gifts;
  for (std::uint64_t i = 0; i < 40; ++i) gifts.push_back({"g" + std::to_string(i), 100 + i, 1});
  const DemoDraw first = demo_draw(1, gifts);
  EXPECT_EQ(first.viewer, (overlay_store::Viewer{"apercu-2", "Viewer 2", std::nullopt}));
  EXPECT_EQ(first.gift.id, 137U);
  EXPECT_EQ(first.count, 5U);
  EXPECT_EQ(demo_draw(2, gifts).gift.id, 100U + 74 % 40);
  EXPECT_EQ(demo_draw(3, gifts).count, 1U);
  EXPECT_EQ(demo_draw(8, gifts).count, 10U);
  EXPECT_EQ(demo_draw(9, gifts).viewer.nick, "Viewer 1");
  EXPECT_EQ(demo_draw(1, {}).gift, fallback_demo_gift());
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(demo_draw(huge, gifts).gift.id, 100U + (37 * (huge % 40)) % 40) << "the index stays in the list";
}

TEST_F(PreviewDemos, NineChatPressesShowNineViewersAndTheTenthRepeats) {
  const std::string id = add_overlay(OverlayKind::chat);
  const PreviewState preview = press(id, 10);
  ASSERT_EQ(preview.chat.lines.size(), 10U);
  std::set<std::string> viewers;
  for (std::size_t i = 0; i < 9; ++i) viewers.insert(preview.chat.lines[i]->user.id);
  EXPECT_EQ(viewers.size(), 9U);
  EXPECT_EQ(preview.chat.lines[9]->user.id, preview.chat.lines[0]->user.id);
  EXPECT_EQ(preview.chat.lines[0]->text, "Salut tout le monde !");
  EXPECT_TRUE(preview.chat.lines[2]->moderator);
  EXPECT_TRUE(preview.chat.lines[4]->subscriber);
}

TEST_F(PreviewDemos, ViewerCountsFollowTheirRotationAndKeepThePeak) {
  const std::string id = add_overlay(OverlayKind::viewers);
  std::vector<std::uint64_t> seen;
  PreviewState preview;
  for (int i = 0; i < 5; ++i) {
    preview = press(id);
    seen.push_back(*preview.viewers);
  }
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{340, 280, 510, 460, 120}));
  EXPECT_EQ(preview.peak_viewers, 510U);
}

TEST_F(PreviewDemos, AlertsRotateOverTheEnabledTypesUnlessAFocusIsSet) {
  const std::string id = add_overlay(OverlayKind::alerts, [](overlay_store::OverlaySettings& settings) {
    auto& alerts = *settings.get_if<overlay_store::AlertsSettings>();
    alerts.gift.enabled = alerts.subscribe.enabled = alerts.share.enabled = false;
  });
  PreviewState preview = press(id, 3);
  ASSERT_TRUE(preview.alerts.current);
  EXPECT_EQ(preview.alerts.current->item.type, AlertType::follow);
  for (const auto& waiting : preview.alerts.waiting) EXPECT_EQ(waiting.item.type, AlertType::follow);

  state->live.with([&](LiveData& live) { live.preview_tests[id] = {static_cast<std::uint8_t>(AlertType::share), 1}; });
  preview = press(id, 2);
  ASSERT_TRUE(preview.alerts.current);
  EXPECT_EQ(preview.alerts.current->item.type, AlertType::share) << "the focus shows even a disabled type";
  EXPECT_TRUE(preview.alerts.waiting.empty()) << "each focused press clears the queue";
}

TEST_F(PreviewDemos, EventsRaiseTheGiftCountToTheThreshold) {
  const std::string id = add_overlay(OverlayKind::events, [](overlay_store::OverlaySettings& settings) {
    auto& events = *settings.get_if<overlay_store::EventsSettings>();
    events.follows = events.shares = events.subscribes = events.results = false;
    events.min_diamonds = 23;
  });
  const PreviewState preview = press(id);  // the fallback gift is worth 1 diamond, 5 sent
  ASSERT_EQ(preview.recent.entries.size(), 1U);
  const auto* gift = std::get_if<RecentGift>(&preview.recent.entries.back().what);
  ASSERT_NE(gift, nullptr);
  EXPECT_EQ(gift->count, 23U);
  EXPECT_EQ(gift->total, 23U);
}

TEST_F(PreviewDemos, TheWinCounterFallsOnEveryThirdPress) {
  const std::string id = add_overlay(OverlayKind::win);
  std::vector<std::int64_t> values;
  for (int i = 0; i < 6; ++i) values.push_back(press(id).win.value);
  EXPECT_EQ(values, (std::vector<std::int64_t>{10, 20, 15, 25, 35, 30}));
  EXPECT_EQ(preview_of(id)->win.gifts, 6U);
}

TEST_F(PreviewDemos, AWordBoardStartsFromItsDemoBoardThenTakesFourHits) {
  const std::string id = add_overlay(OverlayKind::word_board);
  const PreviewState preview = press(id);
  ASSERT_TRUE(preview.word_board);
  EXPECT_EQ(preview.word_board->entries.size(), 10U);
  EXPECT_EQ(preview.word_board->seq, 14U) << "ten demo viewers, then four hits";
}

TEST_F(PreviewDemos, AStoppedGoalStartsAgainOnceReached) {
  const std::string id = add_overlay(OverlayKind::goal_bar, [](overlay_store::OverlaySettings& settings) {
    settings.get_if<overlay_store::GoalSettings>()->target = 100;
  });
  std::vector<std::uint64_t> current;
  for (int i = 0; i < 6; ++i) current.push_back(press(id).goal->current);
  EXPECT_EQ(current, (std::vector<std::uint64_t>{20, 40, 60, 80, 100, 20}));
}

TEST_F(PreviewDemos, HeartsAndCannonKeepTheirLatestThirty) {
  const std::string hearts = add_overlay(OverlayKind::hearts);
  const std::string cannon = add_overlay(OverlayKind::cannon);
  const PreviewState burst = press(hearts, 31);
  EXPECT_EQ(burst.hearts.items.size(), kMaxHeartsBursts);
  EXPECT_EQ(burst.hearts.items.back().seq, 31U);
  EXPECT_EQ(burst.hearts.items.front().count, 60U) << "press 2 sent the second batch";
  EXPECT_EQ(press(cannon, 31).cannon.items.size(), kMaxCannonShots);
}

// A leaderboard's press had no demonstration: its preview board stayed empty and the pages it was
// shown on said "En attente…". Each press now fills the board asked for (else the overlay's own,
// with its second board when it alternates) from the gift list, the press's viewer first.
TEST_F(PreviewDemos, ALeaderboardPressFillsTheBoardItShowsInsteadOfLeavingItEmpty) {
  using overlay_store::LeaderboardMetric;
  const std::vector<DemoGift> gifts = {{"Rose", 5655, 1}, {"Lion", 6369, 29'999}, {"Coeur", 5586, 5}};
  state->demo_gifts_hook.set([gifts] { return gifts; });
  struct Case {
    LeaderboardMetric metric;
    std::optional<LeaderboardMetric> alterner;
    std::optional<SimulationKind> kind;
    std::set<LeaderboardMetric> filled;
  };
  const std::vector<Case> cases = {
      {LeaderboardMetric::diamonds, std::nullopt, std::nullopt, {LeaderboardMetric::diamonds}},
      {LeaderboardMetric::likes, std::nullopt, std::nullopt, {LeaderboardMetric::likes}},
      {LeaderboardMetric::top_gift, std::nullopt, std::nullopt, {LeaderboardMetric::top_gift}},
      {LeaderboardMetric::top_combo, std::nullopt, std::nullopt, {LeaderboardMetric::top_combo}},
      {LeaderboardMetric::likes,
       LeaderboardMetric::diamonds,
       std::nullopt,
       {LeaderboardMetric::likes, LeaderboardMetric::diamonds}},
      {LeaderboardMetric::diamonds, std::nullopt, SimulationKind::combo, {LeaderboardMetric::top_combo}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string id = add_overlay(OverlayKind::leaderboard, [&](overlay_store::OverlaySettings& settings) {
      auto& board = *settings.get_if<overlay_store::LeaderboardSettings>();
      board.metric = c.metric;
      board.alterner = c.alterner;
    });
    ASSERT_TRUE(run_preview(*state, id, PreviewPress{.kind = c.kind}));
    const PreviewState preview = *preview_of(id);
    ASSERT_TRUE(preview.leaderboard) << "case " << i;
    const Board& board = *preview.leaderboard;
    std::set<LeaderboardMetric> filled;
    if (!board.donors.empty()) filled.insert(LeaderboardMetric::diamonds);
    if (!board.likes.empty()) filled.insert(LeaderboardMetric::likes);
    if (board.top_gift) filled.insert(LeaderboardMetric::top_gift);
    if (board.top_combo) filled.insert(LeaderboardMetric::top_combo);
    EXPECT_EQ(filled, c.filled) << "case " << i;
    // The first press: viewer 2 leads with gift (37 × 1) mod 3 of the list, five sent.
    const overlay_store::Viewer first = demo_viewer(2);
    const overlay_store::GiftRef lion{6369, "Lion", 29'999};
    if (filled.contains(LeaderboardMetric::diamonds)) {
      EXPECT_EQ(board.donors.size(), 5U) << "case " << i;
      EXPECT_EQ(board.donors.at(first.id).best, lion) << "case " << i;
      for (const auto& [key, donor] : board.donors)
        EXPECT_LE(donor.diamonds, board.donors.at(first.id).diamonds) << "case " << i << ": " << key;
    }
    if (filled.contains(LeaderboardMetric::likes)) {
      EXPECT_EQ(board.likes.size(), 5U) << "case " << i;
    }
    if (board.top_gift) {
      EXPECT_EQ(board.top_gift->viewer, first) << "case " << i;
      EXPECT_EQ(board.top_gift->gift, lion) << "case " << i;
    }
    if (board.top_combo) {
      EXPECT_EQ(board.top_combo->count, 50U) << "ten times the press's five";
    }
  }

  // The next press shows the next demonstration: another viewer first.
  const std::string id = add_overlay(OverlayKind::leaderboard);
  ASSERT_TRUE(run_preview(*state, id, PreviewPress{}));
  ASSERT_TRUE(run_preview(*state, id, PreviewPress{}));
  const PreviewState preview = *preview_of(id);
  const Board& board = *preview.leaderboard;
  const auto leader =
      std::ranges::max_element(board.donors, {}, [](const auto& entry) { return entry.second.diamonds; });
  EXPECT_EQ(leader->second.viewer, demo_viewer(3));
  EXPECT_EQ(board.donors.size(), 5U) << "a press fills the board afresh";
}

// While the editor tried other settings, a press filled only the tried board: the broadcast
// pages, which show the overlay as saved, got an empty board ("En attente…") for the test's length.
TEST_F(PreviewDemos, ATestWhileTheEditorTriesAnotherBoardFillsTheSavedBoardToo) {
  using overlay_store::LeaderboardMetric;
  const auto filled_of = [](const Board& board) {
    std::set<LeaderboardMetric> filled;
    if (!board.donors.empty()) filled.insert(LeaderboardMetric::diamonds);
    if (!board.likes.empty()) filled.insert(LeaderboardMetric::likes);
    if (board.top_gift) filled.insert(LeaderboardMetric::top_gift);
    if (board.top_combo) filled.insert(LeaderboardMetric::top_combo);
    return filled;
  };
  struct Case {
    LeaderboardMetric saved;
    std::optional<LeaderboardMetric> saved_alterner;
    LeaderboardMetric tried;
    std::optional<LeaderboardMetric> tried_alterner;
    std::optional<SimulationKind> kind;
    std::set<LeaderboardMetric> filled;
  };
  const std::vector<Case> cases = {
      {LeaderboardMetric::top_gift,
       std::nullopt,
       LeaderboardMetric::diamonds,
       std::nullopt,
       std::nullopt,
       {LeaderboardMetric::top_gift, LeaderboardMetric::diamonds}},
      {LeaderboardMetric::likes,
       LeaderboardMetric::diamonds,
       LeaderboardMetric::top_combo,
       std::nullopt,
       std::nullopt,
       {LeaderboardMetric::likes, LeaderboardMetric::diamonds, LeaderboardMetric::top_combo}},
      {LeaderboardMetric::diamonds,
       std::nullopt,
       LeaderboardMetric::likes,
       LeaderboardMetric::diamonds,
       std::nullopt,
       {LeaderboardMetric::likes, LeaderboardMetric::diamonds}},
      {LeaderboardMetric::top_gift,
       std::nullopt,
       LeaderboardMetric::top_gift,
       std::nullopt,
       std::nullopt,
       {LeaderboardMetric::top_gift}},
      // A press that names its board fills that one only, as without an editor.
      {LeaderboardMetric::top_gift,
       std::nullopt,
       LeaderboardMetric::diamonds,
       std::nullopt,
       SimulationKind::likes,
       {LeaderboardMetric::likes}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string id = add_overlay(OverlayKind::leaderboard, [&](overlay_store::OverlaySettings& settings) {
      auto& board = *settings.get_if<overlay_store::LeaderboardSettings>();
      board.metric = c.saved;
      board.alterner = c.saved_alterner;
    });
    state->live.with([&](LiveData& live) {
      overlay_store::OverlaySettings tried = stores->instances->find(id)->settings;
      auto& board = *tried.get_if<overlay_store::LeaderboardSettings>();
      board.metric = c.tried;
      board.alterner = c.tried_alterner;
      live.preview_settings.insert_or_assign(id, std::move(tried));
    });
    ASSERT_TRUE(run_preview(*state, id, PreviewPress{.kind = c.kind, .show_now = true}));
    const PreviewState preview = *preview_of(id);
    ASSERT_TRUE(preview.leaderboard) << "case " << i;
    EXPECT_EQ(filled_of(*preview.leaderboard), c.filled) << "case " << i;
  }
}

TEST_F(PreviewDemos, DrawPressesQueueSpinsForTheNextDemoViewersAndAFailedDrawChangesNothing) {
  const std::string wheel = add_overlay(OverlayKind::wheel);
  const PreviewState first = press(wheel, 3);
  ASSERT_TRUE(first.shows.current);
  ASSERT_TRUE(std::holds_alternative<WheelSpin>(first.shows.current->item.item));
  EXPECT_EQ(first.shows.current->item.viewer, (LaunchViewer{"Viewer 1", std::nullopt, "apercu-1"}));
  ASSERT_EQ(first.shows.waiting.size(), 2U);
  EXPECT_EQ(first.shows.waiting.front().item.viewer.nick, "Viewer 1") << "none was waiting yet";
  EXPECT_EQ(first.shows.waiting.back().item.viewer.nick, "Viewer 2") << "one play was already waiting";

  state->random_source.with([](std::unique_ptr<RandomSource>& source) {
    source = std::make_unique<ScriptedRandom>(std::deque<std::uint64_t>{});
  });
  const auto refused = run_preview(*state, wheel, PreviewPress{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Tirage impossible : réessayez.");
  EXPECT_EQ(preview_of(wheel)->simulations, 3U) << "nothing changes";

  const std::string silent_slots = add_overlay(OverlayKind::slots);
  state->random_source.with([](std::unique_ptr<RandomSource>& source) {
    source = std::make_unique<ScriptedRandom>(std::deque<std::uint64_t>(12, 7));
  });
  ASSERT_TRUE(run_preview(*state, silent_slots, PreviewPress{.silent = true}));
  const auto slots = preview_of(silent_slots);
  ASSERT_TRUE(slots->shows.current);
  EXPECT_TRUE(std::holds_alternative<SlotsPlay>(slots->shows.current->item.item));
  EXPECT_TRUE(slots->shows.current->item.silent);
}

TEST_F(PreviewDemos, AMediaPressNeedsAMediaOfTheLibrary) {
  const std::string none = add_overlay(OverlayKind::media);
  EXPECT_EQ(run_preview(*state, none, PreviewPress{}).error(), "Choisissez d'abord un média pour cet overlay.");
  EXPECT_FALSE(preview_of(none)) << "nothing changes";
  // The settings being edited name a media the library does not hold.
  const std::string gone = add_overlay(OverlayKind::media);
  state->live.with([&](LiveData& live) {
    overlay_store::OverlaySettings edited = stores->instances->find(gone)->settings;
    edited.get_if<overlay_store::MediaSettings>()->media = "absent.mp4";
    live.preview_settings.insert_or_assign(gone, std::move(edited));
  });
  EXPECT_EQ(run_preview(*state, gone, PreviewPress{}).error(), "Média introuvable : choisissez-en un autre.");
}

TEST_F(PreviewDemos, APressShownOnThePagesKeepsThemUntilTheQueuedSpinsAreOver) {
  const std::string wheel = add_overlay(OverlayKind::wheel);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run_preview(*state, wheel, PreviewPress{.show_now = true}).value());
  const PreviewState preview = *preview_of(wheel);
  const std::uint64_t end = queue_end_ms(preview.shows, clock->now_ms());
  EXPECT_GT(end, clock->now_ms() + kPagePreviewMs) << "three spins outlast the fifteen seconds";
  EXPECT_EQ(state->live.with([&](const LiveData& live) { return live.page_tests.at(wheel); }), end);
}

// ---- Games: presses played straight on a preview record, at chosen times ------------------------

class PreviewGameDemos : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kT0 = 1'700'000'000'000;

  void make(OverlayKind kind, const std::function<void(overlay_store::OverlaySettings&)>& edit = {}) {
    instance = overlay_store::new_overlay_instance(kind, "", kT0);
    if (edit) edit(instance.settings);
  }
  // Press number n at `now_ms`.
  DemoOutcome press_at(std::uint64_t n, std::uint64_t now_ms) {
    return apply_demonstration(preview, instance, demo_draw(n, gifts), std::nullopt, now_ms);
  }
  template <class State>
  const State& game() const {
    return std::get<State>(*preview.game);
  }

  overlay_store::OverlayInstance instance;
  PreviewState preview = new_preview_state();
  std::vector<DemoGift> gifts;
};

const overlay_store::RuleSound kPreviewWinSound{"fanfare.mp3", 0, std::nullopt};

TEST_F(PreviewGameDemos, ABattleToAGoalEndsWithTheSideThatReachesItAndStartsAgain) {
  make(OverlayKind::battle, [](overlay_store::OverlaySettings& settings) {
    auto& battle = *settings.get_if<overlay_store::BattleSettings>();
    battle.goal = 1000;
    battle.win_sound = kPreviewWinSound;
  });
  for (std::uint64_t n = 1; n <= 18; ++n) EXPECT_TRUE(press_at(n, kT0 + n).effects.empty()) << n;
  EXPECT_EQ(game<BattleState>().status, GameStatus::running);
  EXPECT_EQ(game<BattleState>().round, 1U);
  EXPECT_EQ(game<BattleState>().scores.teams, (std::array<std::uint64_t, 2>{900, 900}));
  // Odd presses go to the second side: its tenth tenth of the goal wins.
  const DemoOutcome won = press_at(19, kT0 + 19);
  const auto& battle = game<BattleState>();
  EXPECT_EQ(battle.status, GameStatus::finished);
  EXPECT_EQ(battle.winner, overlay_store::BattleWinner::won_by(1));
  EXPECT_EQ(won.effects.sounds, std::vector{kPreviewWinSound});
  EXPECT_TRUE(won.effects.linked.empty()) << "a preview's result runs no linked rule";
  ASSERT_FALSE(battle.tops.teams[1].entries.empty());
  EXPECT_EQ(battle.tops.teams[0].entries.size(), 9U) << "the nine viewers of the even presses";

  (void)press_at(20, kT0 + 20);
  EXPECT_EQ(game<BattleState>().status, GameStatus::running) << "a finished battle starts again";
  EXPECT_EQ(game<BattleState>().round, 2U);
  EXPECT_EQ(game<BattleState>().scores.teams, (std::array<std::uint64_t, 2>{100, 0}));
}

TEST_F(PreviewGameDemos, ATimedBattleTakesAHundredAPressAndEndsOnlyByItsClock) {
  make(OverlayKind::battle, [](overlay_store::OverlaySettings& settings) {
    auto& battle = *settings.get_if<overlay_store::BattleSettings>();
    battle.mode = overlay_store::BattleMode::timer;
    battle.timer_s = 60;
    battle.goal = 150;
  });
  for (std::uint64_t n = 1; n <= 6; ++n) (void)press_at(n, kT0);
  EXPECT_EQ(game<BattleState>().scores.teams, (std::array<std::uint64_t, 2>{300, 300})) << "past the goal";
  EXPECT_EQ(game<BattleState>().clock.ends_at_ms, kT0 + 60'000);
  (void)press_at(7, kT0 + 61'000);
  EXPECT_EQ(game<BattleState>().round, 2U) << "the clock ended the first battle between two presses";
  EXPECT_EQ(game<BattleState>().scores.teams, (std::array<std::uint64_t, 2>{0, 100}));
}

TEST_F(PreviewGameDemos, RacersTakeTurnsAndAFinishedRaceRestartsUnlessItRestartsItself) {
  struct Case {
    const char* name;
    bool auto_restart;
    GameStatus after_finish;
  };
  for (const Case& c : {Case{"restarts itself", true, GameStatus::finished},
                        Case{"restarted by the press", false, GameStatus::running}}) {
    preview = new_preview_state();
    make(OverlayKind::race, [&](overlay_store::OverlaySettings& settings) {
      auto& race = *settings.get_if<overlay_store::RaceSettings>();
      race.finish_coins = 1000;
      race.auto_start = false;
      race.auto_restart = c.auto_restart;
      race.restart_s = 600;
      race.win_sound = kPreviewWinSound;
    });
    EXPECT_TRUE(press_at(1, kT0).effects.empty());
    EXPECT_EQ(game<RaceState>().status, GameStatus::running) << c.name << ": an idle race is set running";
    EXPECT_EQ(game<RaceState>().round, 1U);
    ASSERT_EQ(game<RaceState>().tally.entries.size(), 1U);
    EXPECT_EQ(game<RaceState>().tally.entries[0].viewer.id, "apercu-2");
    EXPECT_EQ(game<RaceState>().tally.entries[0].total, 350U) << "35 % of the finish";
    for (std::uint64_t n = 2; n <= 6; ++n) EXPECT_TRUE(press_at(n, kT0).effects.empty()) << c.name;
    const DemoOutcome won = press_at(7, kT0);  // racer 2's third step
    EXPECT_EQ(game<RaceState>().status, GameStatus::finished) << c.name;
    EXPECT_EQ(game<RaceState>().winner->id, "apercu-2") << c.name;
    EXPECT_EQ(won.effects.sounds, std::vector{kPreviewWinSound}) << c.name;
    (void)press_at(8, kT0 + 1);
    EXPECT_EQ(game<RaceState>().status, c.after_finish) << c.name;
  }
  // The step is at least the race's minimum.
  preview = new_preview_state();
  make(OverlayKind::race, [](overlay_store::OverlaySettings& settings) {
    auto& race = *settings.get_if<overlay_store::RaceSettings>();
    race.finish_coins = 10'000;
    race.min_coins = 4'000;
  });
  (void)press_at(1, kT0);
  EXPECT_EQ(game<RaceState>().tally.entries[0].total, 4'000U);
}

TEST_F(PreviewGameDemos, EveryChallengerTakesTheThrone) {
  make(OverlayKind::throne, [](overlay_store::OverlaySettings& settings) {
    auto& throne = *settings.get_if<overlay_store::ThroneSettings>();
    throne.auto_start = false;
    throne.dethrone_sound = kPreviewWinSound;
  });
  for (std::uint64_t n = 1; n <= 12; ++n) {
    const DemoOutcome crowned = press_at(n, kT0 + n * 1000);
    const auto& throne = game<ThroneState>();
    ASSERT_TRUE(throne.king) << n;
    EXPECT_EQ(throne.king->id, demo_draw(n, gifts).viewer.id) << n;
    EXPECT_EQ(crowned.effects.sounds, std::vector{kPreviewWinSound}) << n;
  }
  EXPECT_EQ(game<ThroneState>().reigns, 12U);
  EXPECT_EQ(game<ThroneState>().tally.entries.size(), 9U);
  // The king pressing again only extends the lead; a minimum above the lead is paid in full.
  preview = new_preview_state();
  make(OverlayKind::throne, [](overlay_store::OverlaySettings& settings) {
    settings.get_if<overlay_store::ThroneSettings>()->min_coins = 500;
  });
  (void)press_at(1, kT0);
  EXPECT_EQ(game<ThroneState>().tally.entries[0].total, 500U);
  EXPECT_TRUE(press_at(10, kT0 + 1).effects.empty()) << "viewer 2 is king already";
  EXPECT_EQ(game<ThroneState>().tally.entries[0].total, 1'000U);
  EXPECT_EQ(game<ThroneState>().reigns, 1U);
}

TEST_F(PreviewGameDemos, AnAuctionRunsHalfAMinuteAndIsExtendedOnce) {
  make(OverlayKind::auction, [](overlay_store::OverlaySettings& settings) {
    auto& auction = *settings.get_if<overlay_store::AuctionSettings>();
    auction.duration_s = 120;
    auction.min_coins = 1;
    auction.extend = true;
    auction.extend_s = 10;
  });
  (void)press_at(1, kT0);
  EXPECT_EQ(game<AuctionState>().status, GameStatus::running);
  EXPECT_EQ(game<AuctionState>().clock.ends_at_ms, kT0 + 30'000);
  ASSERT_EQ(game<AuctionState>().tally.entries.size(), 1U);
  EXPECT_EQ(game<AuctionState>().tally.entries[0].viewer.id, "apercu-2");
  EXPECT_EQ(game<AuctionState>().tally.entries[0].total, 100U) << "10 × 10";

  (void)press_at(2, kT0 + 26'000);  // 4 s left
  EXPECT_EQ(game<AuctionState>().clock.ends_at_ms, kT0 + 36'000);
  EXPECT_EQ(game<AuctionState>().extended_ms, 6'000U);
  (void)press_at(3, kT0 + 35'000);  // 1 s left: no second extension
  EXPECT_EQ(game<AuctionState>().clock.ends_at_ms, kT0 + 36'000);
  EXPECT_EQ(game<AuctionState>().tally.entries.size(), 3U);

  (void)press_at(4, kT0 + 40'000);
  EXPECT_EQ(game<AuctionState>().round, 2U) << "the ended auction gave way to a new one";
  EXPECT_EQ(game<AuctionState>().clock.ends_at_ms, kT0 + 70'000);
  ASSERT_EQ(game<AuctionState>().tally.entries.size(), 1U);
  EXPECT_EQ(game<AuctionState>().tally.entries[0].total, 250U) << "10 × 25";

  // A short auction keeps its own length, and bids follow a high minimum.
  preview = new_preview_state();
  make(OverlayKind::auction, [](overlay_store::OverlaySettings& settings) {
    auto& auction = *settings.get_if<overlay_store::AuctionSettings>();
    auction.duration_s = 12;
    auction.min_coins = 1'000;
    auction.extend = false;
  });
  (void)press_at(3, kT0);
  EXPECT_EQ(game<AuctionState>().clock.ends_at_ms, kT0 + 12'000);
  EXPECT_EQ(game<AuctionState>().tally.entries[0].total, 20'000U) << "1 000 × 20";
}

TEST_F(PreviewGameDemos, TimerGiftsComeFromTheFirstTenGiftsAndAlwaysAddTime) {
  for (std::uint64_t i = 0; i < 12; ++i) gifts.push_back({"g" + std::to_string(i), 100 + i, 2});
  EXPECT_EQ(demo_draw(3, gifts).timer_gift.id, 100U) << "(3 × 3 + 1) mod 10";
  EXPECT_EQ(demo_draw(4, gifts).timer_gift.id, 103U);
  make(OverlayKind::timer, [](overlay_store::OverlaySettings& settings) {
    auto& timer = *settings.get_if<overlay_store::TimerSettings>();
    timer.start_s = 60;
    timer.cap_s = 0;
    timer.gift_mode = overlay_store::TimerGiftMode::per_coin;
    timer.per_coin_s = 1;
  });
  (void)press_at(1, kT0);
  const auto& timer = game<TimerState>();
  EXPECT_EQ(timer.status, GameStatus::running);
  ASSERT_EQ(timer.adds.size(), 1U);
  EXPECT_EQ(timer.adds[0].ms, 10'000) << "5 gifts of 2 coins";
  EXPECT_EQ(timer.adds[0].gift->id, 104U);
  EXPECT_EQ(timer.clock.ends_at_ms, kT0 + 70'000);

  // Settings that give a gift nothing fall back to a second a coin.
  preview = new_preview_state();
  make(OverlayKind::timer, [](overlay_store::OverlaySettings& settings) {
    auto& timer = *settings.get_if<overlay_store::TimerSettings>();
    timer.gift_mode = overlay_store::TimerGiftMode::per_gift;
    timer.per_gift_s = 0;
  });
  (void)press_at(2, kT0);
  ASSERT_EQ(game<TimerState>().adds.size(), 1U);
  EXPECT_EQ(game<TimerState>().adds[0].ms, 20'000) << "10 gifts of 2 coins";
}

TEST_F(PreviewDemos, ASilentPressLeavesAPreviewGameAsItWas) {
  const std::string id = add_overlay(OverlayKind::battle);
  const PreviewState before = press(id);
  ASSERT_TRUE(before.game);
  ASSERT_TRUE(run_preview(*state, id, PreviewPress{.silent = true}));
  const PreviewState after = *preview_of(id);
  EXPECT_EQ(after.game, before.game);
  EXPECT_EQ(after.simulations, 2U);
  EXPECT_FALSE(stores->state.games->read([&](const overlay_store::GameStates& games) { return games.contains(id); }))
      << "the live game is never touched";
}

// ---- Action feed and viewer cards ---------------------------------------------------------------

TEST_F(PreviewDemos, ActionFeedRowsTurnThroughTheirActionsAndStatusesNewestFirst) {
  const std::string id = add_overlay(OverlayKind::action_feed);
  const PreviewState preview = press(id, 4);
  ASSERT_EQ(preview.action_rows.size(), 4U);
  struct Row {
    std::uint64_t seq;
    const char* action;
    const char* game;
    ActionStatus status;
    std::optional<std::string> message;
  };
  const std::array<Row, 4> expected = {{
      {4, "Argent +10 000", "Farming Simulator 25", ActionStatus::pending, std::nullopt},
      {3, "Météo : orage", "Farming Simulator 25", ActionStatus::failed, "Jeu non démarré"},
      {2, "Spawn zombie", "7 Days to Die", ActionStatus::ok, std::nullopt},
      {1, "Pluie de TNT", "Minecraft", ActionStatus::pending, std::nullopt},
  }};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ActionRow& row = preview.action_rows[i];
    EXPECT_EQ(row.seq, expected[i].seq) << i;
    EXPECT_EQ(row.action, expected[i].action) << i;
    EXPECT_EQ(row.game, expected[i].game) << i;
    EXPECT_EQ(row.status, expected[i].status) << i;
    EXPECT_EQ(row.message, expected[i].message) << i;
    EXPECT_EQ(row.viewer, demo_viewer(expected[i].seq % 9 + 1)) << i;
  }
  const PreviewState full = press(id, 47);
  EXPECT_EQ(full.action_rows.size(), kMaxActionRows);
  EXPECT_EQ(full.action_rows.front().seq, 51U);
  EXPECT_EQ(full.action_rows.back().seq, 2U);
}

TEST_F(PreviewDemos, CardPressesQueueTheirFiguresAndKeepTenWaiting) {
  struct Case {
    OverlayKind kind;
    std::uint64_t value;
    std::optional<std::uint32_t> rank;
    std::optional<std::uint64_t> milestone;  // of the third card
  };
  for (const Case& c : {Case{OverlayKind::score, 2'500, 2, std::nullopt}, Case{OverlayKind::tap_card, 8'310, 7, 1'000},
                        Case{OverlayKind::id_card, 0, std::nullopt, std::nullopt}}) {
    const std::string id = add_overlay(c.kind);
    const PreviewState preview = press(id, 12);
    ASSERT_TRUE(preview.cards.current);
    const auto& shown = preview.cards.current->item;
    EXPECT_EQ(preview.cards.current->seq, 1U) << "the card's number is the press's";
    EXPECT_EQ(shown.request.viewer, demo_viewer(2));
    EXPECT_EQ(shown.value, c.value);
    EXPECT_EQ(shown.rank, c.rank);
    EXPECT_FALSE(shown.request.milestone);
    ASSERT_EQ(preview.cards.waiting.size(), kMaxWaitingCards);
    EXPECT_EQ(preview.cards.dropped, 1U) << "the oldest waiting card made room";
    EXPECT_EQ(preview.cards.waiting.front().seq, 3U);
    EXPECT_EQ(preview.cards.waiting.front().item.request.milestone, c.milestone);
  }
}

TEST_F(PreviewDemos, CardsKeepTheBroadcastPagesAndAnIdentityCardJoinsTheLiveQueue) {
  const std::string score = add_overlay(OverlayKind::score);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run_preview(*state, score, PreviewPress{.show_now = true}).value());
  const std::uint64_t now = clock->now_ms();
  EXPECT_EQ(state->live.with([&](const LiveData& live) { return live.page_tests.at(score); }),
            now + 10'000 + 2 * (500 + 10'000))
      << "three cards of ten seconds outlast the fifteen";

  const std::string id_card = add_overlay(OverlayKind::id_card);
  ASSERT_FALSE(run_preview(*state, id_card, PreviewPress{.silent = true}).value());
  const auto live_cards = [&] {
    return state->live.with([&](const LiveData& live) -> std::optional<CardRequests> {
      const auto found = live.cards.find(id_card);
      if (found == live.cards.end()) return std::nullopt;
      return found->second;
    });
  };
  EXPECT_FALSE(live_cards()) << "a silent press queues nothing on the live";
  ASSERT_FALSE(run_preview(*state, id_card, PreviewPress{.show_now = true}).value());
  EXPECT_FALSE(state->live.with([&](const LiveData& live) { return live.page_tests.contains(id_card); }));
  auto queue = live_cards();
  ASSERT_TRUE(queue && queue->cards.current);
  EXPECT_EQ(queue->cards.current->item, (CardRequest{demo_viewer(3), std::nullopt}))
      << "the card this press queued, the second";
  EXPECT_EQ(queue->cards.gap_ms, 3'000U) << "the overlay's own spacing";
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(run_preview(*state, id_card, PreviewPress{.show_now = true}));
  queue = live_cards();
  EXPECT_EQ(queue->cards.waiting.size(), kMaxWaitingCards);
  EXPECT_EQ(queue->cards.dropped, 0U) << "a full live queue takes no demo card";
}

TEST(PreviewCardSounds, TapAndIdentityCardsPlayTheirSoundOnEveryPress) {
  const overlay_store::RuleSound sound{"carte.mp3", 0, std::nullopt};
  for (const OverlayKind kind : {OverlayKind::tap_card, OverlayKind::id_card, OverlayKind::score}) {
    overlay_store::OverlayInstance instance = overlay_store::new_overlay_instance(kind, "", 1);
    if (auto* tap = instance.settings.get_if<overlay_store::TapCardSettings>()) tap->sound = sound;
    if (auto* id = instance.settings.get_if<overlay_store::IdCardSettings>()) id->sound = sound;
    PreviewState preview = new_preview_state();
    const std::vector<overlay_store::RuleSound> expected =
        kind == OverlayKind::score ? std::vector<overlay_store::RuleSound>{} : std::vector{sound};
    for (std::uint64_t n = 1; n <= 2; ++n)
      EXPECT_EQ(apply_demonstration(preview, instance, demo_draw(n, {}), std::nullopt, 1).effects.sounds, expected);
  }
}

}  // namespace
}  // namespace trovalen::overlay_live
