#include "desktop/startup_watch.h"

#include "base/ui_events.h"
#include "fakes/log_capture.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>
#include <pthread.h>

#include <future>

namespace trovalen::desktop {
namespace {

using std::chrono::seconds;
using testing::LogCapture;

// A game's life scripted second by second, on a clock that moves only when the watch sleeps.
class ScriptedGame final : public StartupWatchSystem {
 public:
  std::optional<int> starts_at;  // first second at which the game's process exists
  std::optional<int> quits_at;   // first second at which it is gone again
  std::optional<int> hangs_at;   // first second at which its window is hung
  std::optional<int> recovers_at;
  std::uint32_t hung_pid = 10;  // the process whose window hangs
  bool supported = true;        // whether the system can tell a hung window at all

  int second() const { return static_cast<int>(std::chrono::duration_cast<seconds>(now_ - start_).count()); }

  std::vector<platform::ProcessInfo> processes() override {
    int t = second();
    std::vector<platform::ProcessInfo> list{{1, "systemd", std::nullopt}, {11, "launcher.exe", std::nullopt}};
    if (starts_at && t >= *starts_at && !(quits_at && t >= *quits_at)) list.push_back({10, "Game.EXE", std::nullopt});
    return list;
  }
  platform::HungWindowCheck hung_windows(std::span<const std::uint32_t> pids) override {
    if (!supported) return platform::HungWindowCheck::Unsupported;
    int t = second();
    bool hung = hangs_at && t >= *hangs_at && !(recovers_at && t >= *recovers_at);
    bool ours = std::find(pids.begin(), pids.end(), hung_pid) != pids.end();
    return hung && ours ? platform::HungWindowCheck::Hung : platform::HungWindowCheck::NoneHung;
  }
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleep(std::chrono::steady_clock::duration d) override { now_ += d; }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  std::chrono::steady_clock::time_point now_ = start_;
};

const StartupWatchGame kGame{"bonelab", "BONELAB", {" game.exe "}, "MelonLoader 0.6"};

struct WatchRun {
  std::vector<StartupHangState> sent;
  int ended_at = 0;
};

WatchRun watch(ScriptedGame game) {
  WatchRun run;
  run_startup_watch(kGame, game, [&](StartupHangState s) { run.sent.push_back(s); });
  run.ended_at = game.second();
  return run;
}

TEST(StartupWatch, ScriptedStarts) {
  using S = StartupHangState;
  struct Case {
    const char* name;
    ScriptedGame game;
    std::vector<S> sent;
    int ended_at;
  };
  auto game = [](std::optional<int> starts, std::optional<int> quits, std::optional<int> hangs,
                 std::optional<int> recovers) {
    ScriptedGame g;
    g.starts_at = starts;
    g.quits_at = quits;
    g.hangs_at = hangs;
    g.recovers_at = recovers;
    return g;
  };
  ScriptedGame other_hangs = game(0, std::nullopt, 10, std::nullopt);
  other_hangs.hung_pid = 11;
  ScriptedGame unsupported = game(0, std::nullopt, 10, std::nullopt);
  unsupported.supported = false;
  const Case cases[] = {
      {"never starts", game(std::nullopt, std::nullopt, std::nullopt, std::nullopt), {}, 120},
      {"starts and keeps responding", game(5, std::nullopt, std::nullopt, std::nullopt), {}, 120},
      {"freezes at 40, responds at 70", game(0, std::nullopt, 40, 70), {S::Hung, S::Recovered}, 120},
      {"freezes at 100, responds at 150", game(0, std::nullopt, 100, 150), {S::Hung, S::Recovered}, 150},
      {"frozen from 30 on", game(0, std::nullopt, 30, std::nullopt), {S::Hung}, 300},
      {"frozen, then its process disappears", game(0, 50, 30, std::nullopt), {S::Hung, S::Closed}, 50},
      {"starts and quits without freezing", game(3, 10, std::nullopt, std::nullopt), {}, 10},
      {"a hung window of another program", other_hangs, {}, 120},
      {"a system that cannot tell", unsupported, {}, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchRun run = watch(c.game);
    EXPECT_EQ(run.sent, c.sent);
    EXPECT_EQ(run.ended_at, c.ended_at);
  }
}

TEST(StartupWatch, WhichEntriesCanBeWatched) {
  const std::vector<StartupWatchGame> catalog = {
      {"notag", "A", {"a.exe"}, std::nullopt},
      {"other", "B", {"b.exe"}, "BepInEx"},
      {"noproc", "C", {}, "melonloader"},
      {"twice", "D1", {"d.exe"}, std::nullopt},
      {"twice", "D2", {"d.exe"}, "modded with MELONLOADER"},
      {"bonelab", "E", {"e.exe"}, "MelonLoader 0.6"},
  };
  EXPECT_EQ(find_startup_watch_game(catalog, "notag"), nullptr);
  EXPECT_EQ(find_startup_watch_game(catalog, "other"), nullptr);
  EXPECT_EQ(find_startup_watch_game(catalog, "noproc"), nullptr);
  EXPECT_EQ(find_startup_watch_game(catalog, "BONELAB"), nullptr) << "ids compare byte for byte";
  EXPECT_EQ(find_startup_watch_game(catalog, "missing"), nullptr);
  ASSERT_NE(find_startup_watch_game(catalog, "twice"), nullptr);
  EXPECT_EQ(find_startup_watch_game(catalog, "twice")->label, "D2");
  EXPECT_EQ(find_startup_watch_game(catalog, "bonelab")->label, "E");
}

TEST(StartupWatch, ProcessNamesMatchTrimmedAndInAnyCase) {
  std::vector<platform::ProcessInfo> processes = {
      {1, "Jeu\u00C9.EXE", std::nullopt}, {2, "game.exe.bak", std::nullopt}, {3, "GAME.exe", std::nullopt}};
  std::vector<std::string> names = {"  jeu\u00E9.exe\t", "game.exe"};
  EXPECT_EQ(matching_processes(processes, names), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_TRUE(matching_processes(processes, {}).empty());
}

// A thread starter that keeps the watch bodies for the test to run.
struct HeldThreads {
  std::vector<std::pair<std::string, std::function<void()>>> held;
  ThreadStarter starter() {
    return [this](const std::string& name, std::function<void()> body) -> std::expected<void, std::string> {
      held.emplace_back(name, std::move(body));
      return {};
    };
  }
};

// A game that starts, freezes at 10 s and quits at 20 s.
std::shared_ptr<ScriptedGame> game_that_freezes_then_quits() {
  auto frozen = std::make_shared<ScriptedGame>();
  frozen->starts_at = 0;
  frozen->quits_at = 20;
  frozen->hangs_at = 10;
  return frozen;
}

TEST(WatchGameStartup, OneWatchPerGameAtATime) {
  RecordingUiEvents ui;
  auto watches = std::make_shared<StartupWatches>();
  HeldThreads threads;
  StartupWatchRunner runner{threads.starter(), game_that_freezes_then_quits(), {}};
  const std::vector<StartupWatchGame> catalog = {kGame};

  LogCapture logs;
  EXPECT_TRUE(watch_game_startup(catalog, "bonelab", ui, watches, runner));
  EXPECT_FALSE(watch_game_startup(catalog, "bonelab", ui, watches, runner));
  EXPECT_FALSE(watch_game_startup(catalog, "unknown", ui, watches, runner));
  ASSERT_EQ(threads.held.size(), 1u);
  EXPECT_EQ(threads.held[0].first, "startup-hang-bonelab");
  EXPECT_TRUE(watches->contains("bonelab"));

  threads.held[0].second();  // the watch runs to its end
  EXPECT_FALSE(watches->contains("bonelab"));
  auto events = ui.named("game_startup_hang");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(boost::json::serialize(events[0].payload), R"({"game":"bonelab","label":"BONELAB","state":"hung"})");
  EXPECT_EQ(boost::json::serialize(events[1].payload), R"({"game":"bonelab","label":"BONELAB","state":"closed"})");
  EXPECT_EQ(logs.find(spdlog::level::info, "bonelab: démarrage Hung").size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::info, "bonelab: démarrage Closed").size(), 1u);

  EXPECT_TRUE(watch_game_startup(catalog, "bonelab", ui, watches, runner)) << "watched again once the first ended";
}

TEST(WatchGameStartup, AWatchStillRunningAtExitNeverReportsToTheGoneInterface) {
  auto ui = std::make_unique<RecordingUiEvents>();
  auto watches = std::make_shared<StartupWatches>();
  HeldThreads threads;
  StartupWatchRunner runner{threads.starter(), game_that_freezes_then_quits(), {}};
  const std::vector<StartupWatchGame> catalog = {kGame};
  ASSERT_TRUE(watch_game_startup(catalog, "bonelab", *ui, watches, runner));

  // The exit closes the watches, then the interface goes; the watch's thread runs on.
  watches->close();
  ui.reset();
  threads.held[0].second();  // would report "hung" and "closed" into freed memory before
  EXPECT_FALSE(watches->contains("bonelab"));
  EXPECT_FALSE(watch_game_startup(catalog, "bonelab", *std::make_unique<RecordingUiEvents>(), watches, runner))
      << "no new watch after the exit began";
}

TEST(WatchGameStartup, AThreadThatCannotStartStillAnswersTrue) {
  RecordingUiEvents ui;
  auto watches = std::make_shared<StartupWatches>();
  StartupWatchRunner runner;
  runner.start_thread = [](const std::string&, std::function<void()>) -> std::expected<void, std::string> {
    return std::unexpected(std::string("Resource temporarily unavailable"));
  };
  const std::vector<StartupWatchGame> catalog = {kGame};
  LogCapture logs;
  EXPECT_TRUE(watch_game_startup(catalog, "bonelab", ui, watches, runner));
  EXPECT_EQ(logs.find(spdlog::level::warn, "startup watch not started: Resource temporarily unavailable").size(), 1u);
  EXPECT_FALSE(watches->contains("bonelab"));
}

TEST(WatchGameStartup, TheWatchThreadIsNamedAfterTheGame) {
  auto name = std::make_shared<std::promise<std::string>>();
  auto future = name->get_future();
  auto started = start_watch_thread("startup-hang-bonelab", [name] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name->set_value(buffer);
  });
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(future.get(), "startup-hang-bo") << "cut to the 15 bytes the system keeps";
}

}  // namespace
}  // namespace trovalen::desktop
