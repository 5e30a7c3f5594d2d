// The live-event consumer fed by one thread while the game, goal, word-board and launch commands
// run on another and readers copy the live data, the games and the published statuses on a third: built
// for ThreadSanitizer, which reports any access that the locks do not order. What the threads
// leave behind is checked too: no like lost, and the statuses the interface last got are the
// games' own.
#include "overlay_live/commands_fixture_for_test.h"
#include "overlay_live/consumer.h"
#include "overlay_store/games_store.h"
#include "overlay_store/goals.h"
#include "overlay_store/word_boards.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace trovalen::overlay_live {
namespace {

using overlay_store::BattleSettings;
using overlay_store::GameStates;
using overlay_store::GoalSettings;
using overlay_store::OverlayKind;
using overlay_store::OverlaySettings;
using overlay_store::WordBoardSettings;

constexpr int kConcurrentEvents = 600;
constexpr int kConcurrentCommandRounds = 60;

class OverlayLiveConcurrency : public LiveCommandsTest {};

ZezaEvent concurrent_event(int i) {
  ZezaEvent event;
  event.user = ZezaUser{.id = "v" + std::to_string(i % 40), .nick = "Viewer " + std::to_string(i % 40)};
  switch (i % 5) {
    case 0: event.kind = ZezaEventKind::Like{3, 0}; break;
    case 1: event.kind = ZezaEventKind::Chat{"gg les gars"}; break;
    case 2:
      event.kind = ZezaEventKind::Gift{
          .gift_id = *BattleSettings{}.teams[i % 2].gift_id, .gift_name = "Cadeau", .count = 2, .diamonds = 5};
      break;
    case 3: event.kind = ZezaEventKind::Follow{}; break;
    default: event.kind = ZezaEventKind::Share{}; break;
  }
  return event;
}

TEST_F(OverlayLiveConcurrency, ConsumerCommandsAndReadersShareTheStateSafely) {
  const std::string battle = add_overlay(
      OverlayKind::battle, [](OverlaySettings& settings) { settings.get_if<BattleSettings>()->goal = 1'000'000'000; });
  const std::string timer = add_overlay(OverlayKind::timer);
  const std::string reset_goal = add_overlay(OverlayKind::goal_bar);
  const std::string likes_goal = add_overlay(OverlayKind::goal_bar, [](OverlaySettings& settings) {
    settings.get_if<GoalSettings>()->target = 1'000'000'000;
  });
  const std::string board = add_overlay(OverlayKind::word_board, [](OverlaySettings& settings) {
    auto& words = *settings.get_if<WordBoardSettings>();
    words.words = "gg";
    words.round_enabled = true;
  });
  const std::string slots = add_overlay(OverlayKind::slots);
  const std::string card = add_overlay(OverlayKind::tap_card);
  (void)add_overlay(OverlayKind::alerts);
  (void)add_overlay(OverlayKind::chat);
  ASSERT_TRUE(run("overlays_game_control", {{"id", battle}, {"action", "start"}}));
  ASSERT_TRUE(run("overlays_game_control", {{"id", timer}, {"action", "start"}}));
  ASSERT_TRUE(run("overlays_word_board_start_round", {{"id", board}}));

  std::atomic<bool> feeding{true};
  std::thread consumer([&] {
    for (int i = 0; i < kConcurrentEvents; ++i) {
      clock->advance(50);
      overlays_on_zeza_event(*state, concurrent_event(i), *clock);
    }
    feeding = false;
  });
  std::thread commands([&] {
    static const char* const kBattleActions[] = {"stop", "start", "reset", "start"};
    for (int round = 0; round < kConcurrentCommandRounds; ++round) {
      EXPECT_TRUE(run("overlays_game_control", {{"id", battle}, {"action", kBattleActions[round % 4]}}));
      EXPECT_TRUE(run("overlays_game_control", {{"id", timer}, {"action", "adjust:5000"}}));
      EXPECT_TRUE(run("overlays_goal_reset", {{"id", reset_goal}}));
      EXPECT_TRUE(run(round % 2 ? "overlays_word_board_reset" : "overlays_word_board_start_round", {{"id", board}}));
      // Refused once their queues are full: what matters here is how they share the state.
      (void)run("overlays_launch", {{"id", slots}});
      (void)run("overlays_launch", {{"id", card}});
    }
  });
  std::thread readers([&] {
    std::size_t seen = 0;
    while (feeding) {
      const LiveData copy = state->live.with([](const LiveData& live) { return live; });
      const GameStates games = stores->state.games->read([](const GameStates& all) { return all; });
      const overlay_store::GameStatuses published = state->statuses.published();
      const std::size_t boards =
          stores->state.word_boards->with([](overlay_store::WordBoards& all) { return all.boards.size(); });
      seen +=
          copy.alert_queues.size() + copy.shows.size() + copy.cards.size() + games.size() + published.size() + boards;
    }
    EXPECT_GT(seen, 0u);
  });
  consumer.join();
  commands.join();
  readers.join();

  // Every like of the live reached the goal that no command touched.
  const std::uint64_t likes =
      stores->state.goals->with([&](overlay_store::Goals& goals) { return goals.goals.at(likes_goal).current; });
  EXPECT_EQ(likes, std::uint64_t{3} * ((kConcurrentEvents + 4) / 5));
  // Whichever thread published last, the interface holds the games' statuses as they are.
  EXPECT_EQ(state->statuses.published(), overlay_store::game_statuses(*stores->state.games));
}

}  // namespace
}  // namespace trovalen::overlay_live
