#include "overlay_live/game_statuses.h"

#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace trovalen::overlay_live {
namespace {

using overlay_store::BattleState;
using overlay_store::GameState;
using overlay_store::GameStates;
using overlay_store::GameStatus;
using overlay_store::RaceState;
using overlay_store::TimerState;

struct StatusesAt {
  testing::TempDir dir;
  std::shared_ptr<GamesStore> games = std::make_shared<GamesStore>(dir.path() / "games.json", GameStates{});
  std::vector<json::Json> sent;

  void set(const std::string& id, GameState state) {
    games->change([&](GameStates& content) { content.insert_or_assign(id, std::move(state)); });
  }
  template <class Game>
  static GameState with_status(GameStatus status) {
    Game game;
    game.status = status;
    return game;
  }
};

TEST(GameStatusPublisher, PublishesOnlyWhatChangedInIdOrder) {
  StatusesAt at;
  at.set("minuteur", StatusesAt::with_status<TimerState>(GameStatus::paused));
  GameStatusPublisher publisher(at.games, overlay_store::game_statuses(*at.games));
  publisher.set_hook([&](const GameStatuses& statuses) { at.sent.push_back(write_game_statuses(statuses)); });

  EXPECT_FALSE(publisher.publish()) << "the statuses loaded at start-up are not sent again";
  at.set("minuteur", StatusesAt::with_status<TimerState>(GameStatus::running));
  at.set("Course", StatusesAt::with_status<RaceState>(GameStatus::idle));
  EXPECT_TRUE(publisher.publish());
  EXPECT_FALSE(publisher.publish()) << "nothing changed since";
  ASSERT_EQ(at.sent.size(), 1u);
  EXPECT_EQ(json::to_compact(at.sent[0]), R"({"Course":"idle","minuteur":"running"})") << "ids in byte order";

  // Two statuses that swap are a change; a deleted game leaves the map; none left is an empty map.
  at.set("minuteur", StatusesAt::with_status<TimerState>(GameStatus::idle));
  at.set("Course", StatusesAt::with_status<RaceState>(GameStatus::running));
  EXPECT_TRUE(publisher.publish());
  at.games->change([](GameStates& content) { content.erase("Course"); });
  EXPECT_TRUE(publisher.publish());
  at.games->change([](GameStates& content) { content.erase("minuteur"); });
  EXPECT_TRUE(publisher.publish());
  ASSERT_EQ(at.sent.size(), 4u);
  EXPECT_EQ(json::to_compact(at.sent[1]), R"({"Course":"running","minuteur":"idle"})");
  EXPECT_EQ(json::to_compact(at.sent[2]), R"({"minuteur":"idle"})");
  EXPECT_EQ(json::to_compact(at.sent[3]), "{}");
}

TEST(GameStatusPublisher, WithoutAHookTheLastStatusesAreStillKept) {
  StatusesAt at;
  GameStatusPublisher publisher(at.games, {});
  at.set("b", StatusesAt::with_status<BattleState>(GameStatus::finished));
  EXPECT_TRUE(publisher.publish());
  EXPECT_EQ(publisher.published(), (GameStatuses{{"b", GameStatus::finished}}));
}

// Publishers racing each other: the last map handed over is always the games' latest statuses,
// never an older reading that lost the race.
TEST(GameStatusPublisher, AnOlderReadingIsNeverHandedOverAfterANewerOne) {
  StatusesAt at;
  GameStatusPublisher publisher(at.games, {});
  std::mutex seen_mutex;
  GameStatuses last_seen;
  publisher.set_hook([&](const GameStatuses& statuses) {
    std::lock_guard lock(seen_mutex);
    last_seen = statuses;
  });
  std::atomic<bool> stop{false};
  std::vector<std::thread> publishers;
  for (int i = 0; i < 3; ++i) {
    publishers.emplace_back([&] {
      while (!stop) publisher.publish();
    });
  }
  for (int round = 0; round < 300; ++round) {
    at.set("t", StatusesAt::with_status<TimerState>(round % 2 == 0 ? GameStatus::running : GameStatus::paused));
  }
  stop = true;
  for (auto& thread : publishers) thread.join();
  publisher.publish();
  std::lock_guard lock(seen_mutex);
  EXPECT_EQ(last_seen, overlay_store::game_statuses(*at.games));
}

}  // namespace
}  // namespace trovalen::overlay_live
