#include "desktop/companion_watchdog.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace trovalen::desktop {
namespace {

using testing::LogCapture;

// A mods state with scripted games: whether each game runs, whether its companion runs, and
// whether starting the companion works.
class FakeMods final : public CompanionMods {
 public:
  struct Game {
    CompanionGame entry;
    Presence game_running = Presence::Yes;
    Presence companion_running = Presence::No;
    bool launch_works = true;
  };

  CompanionWatch watch;
  std::map<std::string, Game> games;
  std::atomic<int> snapshots{0};
  std::atomic<int> watch_reads{0};
  std::atomic<int> checks_before_cancel{-1};
  std::atomic<bool> fail_snapshot{false};
  std::vector<std::string> launched;
  async::CancellationToken token;

  void add(const std::string& id, bool required = true, bool configured = true) {
    Game g;
    g.entry = CompanionGame{id, "Jeu " + id, configured ? std::optional<std::string>("companion.exe") : std::nullopt,
                            required};
    games[id] = g;
    arm_companion_watch(watch, id);
  }

  CompanionWatch& companion_watch() override {
    ++watch_reads;
    return watch;
  }
  std::optional<ProcessList> process_snapshot() override {
    ++snapshots;
    if (checks_before_cancel > 0 && --checks_before_cancel == 0) token.cancel();
    if (fail_snapshot) throw std::runtime_error("process list fault");
    return ProcessList{};
  }
  std::optional<CompanionGame> find_mod_game(const std::string& game) override {
    auto it = games.find(game);
    if (it == games.end()) return std::nullopt;
    return it->second.entry;
  }
  Presence game_is_running(const CompanionGame& game, const std::optional<ProcessList>&) override {
    return games.at(game.game).game_running;
  }
  Presence companion_is_running(const CompanionGame& game, const std::optional<ProcessList>&) override {
    return games.at(game.game).companion_running;
  }
  std::expected<std::string, std::string> launch_companion(const std::string& game) override {
    launched.push_back(game);
    const Game& g = games.at(game);
    if (!g.launch_works) return std::unexpected(g.entry.label + " : compagnon introuvable");
    return g.entry.label + " : compagnon lancé (PID 4242)";
  }

  bool watched(const std::string& id) { return watch.watched_companions.snapshot().contains(id); }
};

TEST(CompanionCheck, NothingWatchedTakesNoProcessSnapshot) {
  FakeMods mods;
  EXPECT_TRUE(companion_check(mods).empty());
  EXPECT_EQ(mods.snapshots, 0);
}

TEST(CompanionCheck, OnlyARunningGameWithARequiredStoppedCompanionIsRestarted) {
  struct Case {
    const char* name;
    bool required;
    bool configured;
    Presence game;
    Presence companion;
    bool in_catalogue;
    bool restarted;
  };
  const Case cases[] = {
      {"restarted", true, true, Presence::Yes, Presence::No, true, true},
      {"game not running", true, true, Presence::No, Presence::No, true, false},
      {"game undetermined", true, true, Presence::Undetermined, Presence::No, true, false},
      {"companion running", true, true, Presence::Yes, Presence::Yes, true, false},
      {"companion undetermined", true, true, Presence::Yes, Presence::Undetermined, true, false},
      {"companion not required", false, true, Presence::Yes, Presence::No, true, false},
      {"companion not configured", true, false, Presence::Yes, Presence::No, true, false},
      {"unknown or not installed", true, true, Presence::Yes, Presence::No, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMods mods;
    mods.add("g", c.required, c.configured);
    mods.games["g"].game_running = c.game;
    mods.games["g"].companion_running = c.companion;
    if (!c.in_catalogue) mods.games.erase("g");
    auto outcomes = companion_check(mods);
    ASSERT_EQ(outcomes.size(), c.restarted ? 1u : 0u);
    if (c.restarted) {
      EXPECT_EQ(outcomes[0].label, "Jeu g");
      EXPECT_EQ(outcomes[0].result, "Jeu g : compagnon lancé (PID 4242)");
    }
    EXPECT_TRUE(mods.watched("g")) << "a skipped game stays watched";
  }
}

TEST(CompanionCheck, ThreeFailuresInARowEndTheWatchAndASuccessResetsTheCount) {
  FakeMods mods;
  mods.add("a");
  mods.add("b");
  mods.games["a"].launch_works = false;
  mods.games["b"].launch_works = false;

  for (int i = 0; i < 2; ++i) EXPECT_EQ(companion_check(mods).size(), 2u);
  mods.games["b"].launch_works = true;
  EXPECT_EQ(companion_check(mods).size(), 2u);  // a fails a third time, b succeeds
  EXPECT_FALSE(mods.watched("a"));
  EXPECT_TRUE(mods.watched("b"));
  EXPECT_FALSE(mods.watch.companion_failures.snapshot().contains("b"));

  mods.games["b"].launch_works = false;
  for (int i = 0; i < 2; ++i) companion_check(mods);
  EXPECT_TRUE(mods.watched("b")) << "two failures after a success are not three in a row";

  mods.launched.clear();
  companion_check(mods);
  EXPECT_EQ(mods.launched, std::vector<std::string>{"b"}) << "a is no longer restarted";
  EXPECT_FALSE(mods.watched("b"));

  arm_companion_watch(mods.watch, "a");
  EXPECT_TRUE(mods.watched("a"));
  EXPECT_FALSE(mods.watch.companion_failures.snapshot().contains("a")) << "arming again forgets the failures";
}

TEST(CompanionWatchdog, ReportsEachRestartThenEndsWhenCancelled) {
  async::Runtime runtime;
  RecordingUiEvents ui;
  auto mods = std::make_shared<FakeMods>();
  mods->add("ok");
  mods->add("ko");
  mods->games["ko"].launch_works = false;
  mods->checks_before_cancel = 3;

  LogCapture logs;
  runtime.run_blocking(
      companion_watchdog_task(ui, mods->token, mods, runtime.blocking_pool(), std::chrono::milliseconds(5)));

  // The third check runs to its end and is reported before the loop sees the cancellation.
  EXPECT_EQ(mods->snapshots, 3);
  auto events = ui.named("mod_companion");
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].payload, (boost::json::object{{"ok", false}, {"message", "Jeu ko : compagnon introuvable"}}));
  EXPECT_EQ(events[1].payload,
            (boost::json::object{{"ok", true}, {"message", "Jeu ok : compagnon relancé automatiquement."}}));
  EXPECT_EQ(
      logs.find(spdlog::level::info, "compagnon relancé automatiquement : Jeu ok : compagnon lancé (PID 4242)").size(),
      3u);
  EXPECT_EQ(logs.find(spdlog::level::warn,
                      "Jeu ko : relance automatique du compagnon impossible : Jeu ko : compagnon introuvable")
                .size(),
            3u);
  EXPECT_FALSE(mods->watched("ko"));
}

TEST(CompanionWatchdog, AFaultyCheckIsDroppedAndTheLoopGoesOn) {
  async::Runtime runtime;
  RecordingUiEvents ui;
  auto mods = std::make_shared<FakeMods>();
  mods->add("g");
  mods->fail_snapshot = true;
  mods->checks_before_cancel = 2;
  runtime.run_blocking(
      companion_watchdog_task(ui, mods->token, mods, runtime.blocking_pool(), std::chrono::milliseconds(5)));
  EXPECT_EQ(mods->snapshots, 2);
  EXPECT_TRUE(ui.events().empty());
}

TEST(CompanionWatchdog, CancellationDuringTheWaitEndsItWithoutACheck) {
  async::Runtime runtime;
  RecordingUiEvents ui;
  auto mods = std::make_shared<FakeMods>();
  mods->add("g");
  async::CancellationToken token;
  std::thread canceller([token] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    token.cancel();
  });
  // The period is far longer than the test: only the cancellation can end the task.
  runtime.run_blocking(companion_watchdog_task(ui, token, mods, runtime.blocking_pool(), std::chrono::hours(1)));
  canceller.join();
  EXPECT_EQ(mods->snapshots, 0);
}

TEST(CompanionWatchdog, NothingWatchedMeansNoLookEveryPeriod) {
  async::Runtime runtime;
  RecordingUiEvents ui;
  auto mods = std::make_shared<FakeMods>();
  async::CancellationToken token;
  std::thread canceller([token] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    token.cancel();
  });
  // A period of 1 ms: a watchdog that still looked every period would read the watch record
  // dozens of times before the cancellation.
  runtime.run_blocking(companion_watchdog_task(ui, token, mods, runtime.blocking_pool(), std::chrono::milliseconds(1)));
  canceller.join();
  EXPECT_EQ(mods->watch_reads, 2) << "one subscription and one look at the empty watched set";
  EXPECT_EQ(mods->snapshots, 0);
}

TEST(CompanionWatchdog, AGameArmedWhileNothingWasWatchedWakesTheWatchdog) {
  async::Runtime runtime;
  RecordingUiEvents ui;
  auto mods = std::make_shared<FakeMods>();
  mods->checks_before_cancel = 1;
  // Armed once the watchdog sleeps with nothing to watch; the guard ends a watchdog that missed
  // the arming, so that the test fails instead of hanging.
  std::thread armer([mods] {
    while (mods->watch_reads < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mods->add("g");
  });
  std::thread guard([token = mods->token] {
    for (int i = 0; i < 1000 && !token.is_cancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    token.cancel();
  });
  runtime.run_blocking(
      companion_watchdog_task(ui, mods->token, mods, runtime.blocking_pool(), std::chrono::milliseconds(5)));
  armer.join();
  guard.join();
  EXPECT_EQ(mods->snapshots, 1);
  EXPECT_EQ(mods->launched, std::vector<std::string>{"g"});
  EXPECT_EQ(ui.named("mod_companion").size(), 1u);
}

}  // namespace
}  // namespace trovalen::desktop
