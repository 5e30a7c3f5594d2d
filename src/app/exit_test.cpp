#include "app/exit.h"

#include "app/app_state.h"
#include "async/runtime.h"
#include "async/spawn_blocking.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen {
namespace {

namespace asio = boost::asio;
using testing::LogCapture;

// Exit hooks that write down each call, in order, and can be told to fail or to hang.
struct FakeStores {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::string> failing;  // saves that fail
  bool token_cancelled_at_first_save = false;
  async::CancellationToken token;

  void note(const std::string& what) {
    std::lock_guard lock(mutex);
    if (calls.empty()) token_cancelled_at_first_save = token.is_cancelled();
    calls.push_back(what);
  }
  SaveHook saver(std::string name) {
    return [this, name]() -> SaveResult {
      note(name);
      std::lock_guard lock(mutex);
      if (std::find(failing.begin(), failing.end(), name) != failing.end()) {
        return std::unexpected("écriture de " + name + " refusée: Permission denied");
      }
      return {};
    };
  }
  std::function<void()> step(std::string name) {
    return [this, name] { note(name); };
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return calls;
  }

  // Every entry the exit knows of, registered in an order of their own (the exit's order must
  // not depend on it).
  void register_all(ExitEntries& h, std::size_t stopped = 0) {
    h.add_step(ExitPass::last, 0, step("livefest"));
    h.add_store_step(exit_slots::gift_tallies, step("tallies"));
    h.add_store_save(exit_slots::history, saver("history"));
    h.add_step(ExitPass::first_save, exit_slots::close_live_in_history, step("close_live"));
    h.add_store_save(exit_slots::overlay_goals, saver("goals"));
    h.add_store_save(exit_slots::viewer_profiles, saver("viewers"));
    h.add_store_save(exit_slots::taps, saver("taps"));
    h.add_store_save(exit_slots::points, saver("points"));
    h.add_store_save(exit_slots::stats, saver("stats"));
    h.add_step(ExitPass::stop_servers, 0, step("servers"));
    h.set_mods_shutdown([this, stopped]() -> asio::awaitable<std::size_t> {
      note("mods");
      co_return stopped;
    });
    h.set_live_task_ended([this]() -> asio::awaitable<void> {
      note("live_ended");
      co_return;
    });
  }
};

const std::vector<std::string> kFullOrder = {
    "live_ended", "stats", "points",  "taps",   "viewers", "goals",   "close_live", "history", "tallies", "servers",
    "mods",       "stats", "history", "points", "taps",    "viewers", "goals",      "tallies", "livefest"};

TEST(Exit, SavesEverythingTwiceAroundTheStopOfTheProcesses) {
  async::Runtime runtime;
  FakeStores stores;
  auto state = std::make_shared<AppState>();
  stores.register_all(state->exit_entries);
  LogCapture logs;
  run_exit_sequence(state, stores.token, runtime);

  EXPECT_TRUE(stores.token.is_cancelled());
  EXPECT_TRUE(stores.token_cancelled_at_first_save);
  EXPECT_EQ(stores.seen(), kFullOrder) << "the live in progress is closed once, before the first history save";
  EXPECT_TRUE(logs.find(spdlog::level::warn, "").empty());
  EXPECT_TRUE(logs.find(spdlog::level::info, "processus").empty()) << "nothing was stopped: no line";
}

TEST(Exit, AFailingStoreIsReportedInEachPassAndTheOthersAreStillWritten) {
  async::Runtime runtime;
  FakeStores stores;
  stores.failing = {"points", "history"};
  auto state = std::make_shared<AppState>();
  stores.register_all(state->exit_entries, 3);
  LogCapture logs;
  run_exit_sequence(state, stores.token, runtime);

  EXPECT_EQ(stores.seen(), kFullOrder);
  std::vector<std::string> warnings;
  for (const auto& line : logs.lines()) {
    if (line.level == spdlog::level::warn) warnings.push_back(line.message);
  }
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "enregistrement des points impossible : écriture de points refusée: Permission denied",
                "enregistrement de l'historique des lives impossible : écriture de history refusée: Permission denied",
                "enregistrement final de l'historique des lives impossible : écriture de history refusée: Permission "
                "denied",
                "enregistrement final des points impossible : écriture de points refusée: Permission denied",
            }));
  EXPECT_EQ(logs.find(spdlog::level::info, "3 processus lancé(s) par Trovalen ZEZA arrêté(s)").size(), 1u);
}

TEST(Exit, EveryWarningTextOfBothPasses) {
  async::Runtime runtime;
  FakeStores stores;
  stores.failing = {"stats", "points", "taps", "viewers", "goals", "history"};
  auto state = std::make_shared<AppState>();
  stores.register_all(state->exit_entries);
  LogCapture logs;
  run_exit_sequence(state, stores.token, runtime);
  std::vector<std::string> prefixes;
  for (const auto& line : logs.lines()) {
    if (line.level == spdlog::level::warn) prefixes.push_back(line.message.substr(0, line.message.find(" : ") + 3));
  }
  EXPECT_EQ(prefixes, (std::vector<std::string>{
                          "enregistrement des statistiques impossible : ",
                          "enregistrement des points impossible : ",
                          "enregistrement des tapotages impossible : ",
                          "enregistrement des visites des spectateurs impossible : ",
                          "enregistrement des objectifs impossible : ",
                          "enregistrement de l'historique des lives impossible : ",
                          "enregistrement final des statistiques impossible : ",
                          "enregistrement final de l'historique des lives impossible : ",
                          "enregistrement final des points impossible : ",
                          "enregistrement final des tapotages impossible : ",
                          "enregistrement final des visites des spectateurs impossible : ",
                          "enregistrement final des objectifs impossible : ",
                      }));
}

TEST(Exit, WithoutStateOnlyTheTokenIsCancelled) {
  async::Runtime runtime;
  async::CancellationToken token;
  LogCapture logs;
  run_exit_sequence(nullptr, token, runtime);
  EXPECT_TRUE(token.is_cancelled());
  EXPECT_TRUE(logs.lines().empty());
}

TEST(Exit, StoresNotBuiltInAreSkipped) {
  async::Runtime runtime;
  FakeStores stores;
  auto state = std::make_shared<AppState>();
  state->exit_entries.add_store_save(exit_slots::stats, stores.saver("stats"));
  state->exit_entries.add_step(ExitPass::last, 0, stores.step("livefest"));
  run_exit_sequence(state, stores.token, runtime);
  EXPECT_EQ(stores.seen(), (std::vector<std::string>{"stats", "stats", "livefest"}));
}

// A live task that does not end and a mods shutdown stuck on the blocking pool: the exit still
// goes through every save, and leaves them running behind it.
TEST(Exit, NeitherTheLiveTaskNorTheModsShutdownCanHoldTheExit) {
  async::Runtime runtime;
  FakeStores stores;
  auto state = std::make_shared<AppState>();
  stores.register_all(state->exit_entries);
  async::CancellationToken never;  // never cancelled: the live task never ends
  state->exit_entries.set_live_task_ended([&stores, never]() -> asio::awaitable<void> {
    stores.note("live_ended");
    co_await never.wait();
  });
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto pool = runtime.blocking_pool();
  state->exit_entries.set_mods_shutdown([&stores, released, pool]() -> asio::awaitable<std::size_t> {
    stores.note("mods");
    auto stuck = [released] { released.wait(); };
    co_await async::spawn_blocking(pool, std::move(stuck));
    co_return 2;
  });

  LogCapture logs;
  run_exit_sequence(
      state, stores.token, runtime,
      ExitLimits{.live_task = std::chrono::milliseconds(50), .mods_shutdown = std::chrono::milliseconds(50)});

  EXPECT_EQ(stores.seen(), kFullOrder);
  EXPECT_EQ(logs.find(spdlog::level::warn, "arrêt du live : toujours en cours après 50 ms").size(), 1u);
  EXPECT_EQ(
      logs.find(spdlog::level::warn, "arrêt des processus lancés par Trovalen ZEZA : toujours en cours après 50 ms")
          .size(),
      1u);
  EXPECT_TRUE(logs.find(spdlog::level::info, "processus lancé(s)").empty());

  // The state may go while the shutdown still runs: it keeps what it needs.
  state.reset();
  release->set_value();
}

}  // namespace
}  // namespace trovalen
