#include "overlay_store/state_writer.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/files.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

TEST(OverlayStateWriter, TriesEveryFileInOrderAndReturnsTheFirstFailure) {
  OverlayStateFiles files;
  std::vector<std::string> calls;
  auto save = [&](std::string name, bool ok) {
    return [&calls, name, ok](std::uint64_t) -> OverlayStateFiles::SaveResult {
      calls.push_back(name);
      if (!ok) return std::unexpected(name + " impossible");
      return {};
    };
  };
  // Added out of order, as the stores of different parts of the application come.
  files.add(StateFileOrder::word_boards, save("word boards", false));
  files.add(StateFileOrder::games, save("games", true));
  files.add(StateFileOrder::jars, save("jars", false));
  files.add(StateFileOrder::goals, save("goals", true));

  auto result = serialize_overlay_state_files(files, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"goals", "jars", "games", "word boards"}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "jars impossible");
}

class OverlayStateFilesOnDisk : public ::testing::Test {
 protected:
  TempDir dir;
  OverlayStateFiles files;
  std::shared_ptr<JarsStore> jars = load_jars(dir.path(), files.changes()).store;
  std::shared_ptr<GamesStore> games = load_games(dir.path(), 1, files.changes()).store;

  void SetUp() override { add_jars_and_games(files, jars, games); }
  fs::path jars_path() const { return dir.path() / kJarsFileName; }
  fs::path games_path() const { return dir.path() / kGamesFileName; }
};

TEST_F(OverlayStateFilesOnDisk, WriteOnlyTheStoresThatChanged) {
  ASSERT_TRUE(serialize_overlay_state_files(files, 1));
  EXPECT_FALSE(fs::exists(jars_path()));
  EXPECT_FALSE(fs::exists(games_path()));

  jars->change([](JarStates& states) { empty_jar(states["j"]); });
  ASSERT_TRUE(serialize_overlay_state_files(files, 1));
  EXPECT_TRUE(fs::exists(jars_path()));
  EXPECT_FALSE(fs::exists(games_path()));
}

TEST_F(OverlayStateFilesOnDisk, AFailedFileDoesNotStopTheOthersAndIsWrittenOnceItsCauseIsGone) {
  jars->change([](JarStates& states) { empty_jar(states["j"]); });
  games->change([](GameStates& states) { states.insert_or_assign("r", RaceState{}); });
  fs::create_directories(jars_path());
  EXPECT_FALSE(serialize_overlay_state_files(files, 1));
  EXPECT_TRUE(fs::exists(games_path()));
  EXPECT_TRUE(jars->changed());
  EXPECT_FALSE(games->changed());

  fs::remove(jars_path());
  ASSERT_TRUE(serialize_overlay_state_files(files, 1));
  EXPECT_TRUE(fs::is_regular_file(jars_path()));
}

TEST_F(OverlayStateFilesOnDisk, TheSaverWritesAfterAChangeAndKeepsRewritingWhileABattleClockRuns) {
  auto shared = std::shared_ptr<OverlayStateFiles>(std::shared_ptr<OverlayStateFiles>(), &files);
  auto clock = std::make_shared<ManualClock>(1000);
  async::Runtime runtime;
  async::CancellationToken token;
  runtime.spawn(overlay_state_saver_task(shared, clock, token, runtime.blocking_pool(), 20ms));

  jars->change([](JarStates& states) { empty_jar(states["j"]); });
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return fs::exists(jars_path()); }));
  EXPECT_FALSE(fs::exists(games_path()));

  BattleState battle;
  battle.status = GameStatus::running;
  battle.clock.ends_at_ms = 5000;
  games->change([&](GameStates& states) { states.insert_or_assign("b", battle); });
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return fs::exists(games_path()); }));
  fs::remove(games_path());
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return fs::exists(games_path()); }))
      << "rewritten with no further change";
  token.cancel();
  runtime.stop_and_join();
}

TEST_F(OverlayStateFilesOnDisk, TheSaverWritesTheGoalsAndWordBoardsTheLiveChanges) {
  auto goals = load_goals(dir.path(), files.changes()).store;
  auto boards = load_word_boards(dir.path(), files.changes()).store;
  files.add(StateFileOrder::goals, [goals](std::uint64_t) { return goals->save_if_changed(); });
  files.add(StateFileOrder::word_boards, [boards](std::uint64_t) { return boards->save_if_changed(); });
  auto shared = std::shared_ptr<OverlayStateFiles>(std::shared_ptr<OverlayStateFiles>(), &files);
  async::Runtime runtime;
  async::CancellationToken token;
  runtime.spawn(
      overlay_state_saver_task(shared, std::make_shared<ManualClock>(1000), token, runtime.blocking_pool(), 20ms));

  // A goal started afresh (by a command), then a board changed in place and marked, as the live
  // does: the saver hears of both.
  goals->reset_goal_state("g", GoalBasis{.target = 7});
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return fs::exists(dir.path() / kGoalsFileName); }));
  boards->with([](WordBoards& content) {
    content.boards["w"].seq = 2;
    content.dirty = true;
  });
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return fs::exists(dir.path() / kWordBoardsFileName); }));
  token.cancel();
  runtime.stop_and_join();
  EXPECT_EQ(load_goals(dir.path()).store->with([](Goals& content) { return content.goals.at("g").target; }), 7u);
}

TEST_F(OverlayStateFilesOnDisk, TheSaverRetriesAFailedFileAndWarnsOnceUntilASaveSucceeds) {
  trovalen::testing::LogCapture logs;
  const auto warnings = [&] {
    return logs.find(spdlog::level::warn, "enregistrement des objectifs, des bocaux ou des jeux impossible : ").size();
  };
  auto shared = std::shared_ptr<OverlayStateFiles>(std::shared_ptr<OverlayStateFiles>(), &files);
  async::Runtime runtime;
  async::CancellationToken token;
  std::atomic<int> attempts = 0;
  files.add(StateFileOrder::word_boards, [&](std::uint64_t) -> OverlayStateFiles::SaveResult {
    ++attempts;
    return {};
  });
  runtime.spawn(
      overlay_state_saver_task(shared, std::make_shared<ManualClock>(1000), token, runtime.blocking_pool(), 10ms));

  fs::create_directories(jars_path());  // the jars file cannot be written
  jars->change([](JarStates& states) { empty_jar(states["j"]); });
  const int before = attempts.load();
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return attempts.load() >= before + 4; }))
      << "tried again with no further change";
  EXPECT_EQ(warnings(), 1U) << "one warning for the failures in a row";

  fs::remove(jars_path());
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return fs::is_regular_file(jars_path()); }));
  fs::remove(jars_path());
  fs::create_directories(jars_path());
  jars->change([](JarStates& states) { empty_jar(states["k"]); });
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return warnings() == 2U; }))
      << "a failure after a success is logged again";
  token.cancel();
  runtime.stop_and_join();
}

}  // namespace
}  // namespace trovalen::overlay_store
