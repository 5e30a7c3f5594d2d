#include "app/exit.h"

#include "app/app_state.h"
#include "async/runtime.h"
#include "async/spawn_blocking.h"
#include "fakes/log_capture.h"
#include "net/name_resolver.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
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

// The exit's calls as the passes' rules order them: the live task's end first; the first pass's
// saves side by side (in any order), the live closed before the history's first save; the
// servers, then the processes; the final pass's saves side by side; the live-fest data last.
void expect_exit_order(std::vector<std::string> seen) {
  ASSERT_EQ(seen.size(), kFullOrder.size()) << ::testing::PrintToString(seen);
  const auto close_live = std::find(seen.begin(), seen.end(), "close_live");
  EXPECT_LT(close_live, std::find(seen.begin(), seen.end(), "history"));
  // Each pass holds its entries, whatever their order inside it.
  for (const auto& [from, to] : {std::pair{1, 9}, std::pair{11, 18}}) {
    std::sort(seen.begin() + from, seen.begin() + to);
  }
  std::vector<std::string> expected = kFullOrder;
  for (const auto& [from, to] : {std::pair{1, 9}, std::pair{11, 18}}) {
    std::sort(expected.begin() + from, expected.begin() + to);
  }
  EXPECT_EQ(seen, expected);
}

// The warnings of a run, in each pass sorted (the passes' saves run side by side).
std::vector<std::string> warnings_by_pass(const LogCapture& logs, bool prefixes_only = false) {
  std::vector<std::string> first;
  std::vector<std::string> final;
  for (const auto& line : logs.lines()) {
    if (line.level != spdlog::level::warn) continue;
    std::string text = prefixes_only ? line.message.substr(0, line.message.find(" : ") + 3) : line.message;
    (text.starts_with("enregistrement final") ? final : first).push_back(std::move(text));
  }
  std::sort(first.begin(), first.end());
  std::sort(final.begin(), final.end());
  first.insert(first.end(), final.begin(), final.end());
  return first;
}

TEST(Exit, SavesEverythingTwiceAroundTheStopOfTheProcesses) {
  async::Runtime runtime;
  FakeStores stores;
  auto state = std::make_shared<AppState>();
  stores.register_all(state->exit_entries);
  LogCapture logs;
  run_exit_sequence(state, stores.token, runtime);

  EXPECT_TRUE(stores.token.is_cancelled());
  EXPECT_TRUE(stores.token_cancelled_at_first_save);
  expect_exit_order(stores.seen());  // the live in progress is closed once, before the first history save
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

  expect_exit_order(stores.seen());
  EXPECT_EQ(warnings_by_pass(logs),
            (std::vector<std::string>{
                "enregistrement de l'historique des lives impossible : écriture de history refusée: Permission denied",
                "enregistrement des points impossible : écriture de points refusée: Permission denied",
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
  EXPECT_EQ(warnings_by_pass(logs, true), (std::vector<std::string>{
                                              "enregistrement de l'historique des lives impossible : ",
                                              "enregistrement des objectifs impossible : ",
                                              "enregistrement des points impossible : ",
                                              "enregistrement des statistiques impossible : ",
                                              "enregistrement des tapotages impossible : ",
                                              "enregistrement des visites des spectateurs impossible : ",
                                              "enregistrement final de l'historique des lives impossible : ",
                                              "enregistrement final des objectifs impossible : ",
                                              "enregistrement final des points impossible : ",
                                              "enregistrement final des statistiques impossible : ",
                                              "enregistrement final des tapotages impossible : ",
                                              "enregistrement final des visites des spectateurs impossible : ",
                                          }));
}

// The first entry of every lane of a pass meets the others there: each waits, bounded, until all
// have come. Saves that ran one after another would each wait alone to the bound.
struct Meeting {
  std::mutex mutex;
  std::condition_variable all_came;
  std::size_t expected = 0;
  std::size_t came = 0;
  std::vector<std::string> alone;  // those that waited to the bound

  void arrive(const std::string& who) {
    std::unique_lock lock(mutex);
    ++came;
    all_came.notify_all();
    if (!all_came.wait_for(lock, std::chrono::seconds(20), [&] { return came >= expected; })) alone.push_back(who);
  }
};

// Mended: the stop wrote its stores one after another (2.6–3.0 s after a crashed live of 100,000
// viewers: the statistics' 53.7 MB files, then the points, the taps...). Now the stores of a pass
// are written side by side, each lane's entries in their order (the live closed before the
// history is written, the overlays' files one after another); the backup's stop, which has no
// lane, ends before any of them begins; a save that fails or throws is warned of and the others
// are still written; and the exit ends.
TEST(Exit, TheStoresOfAPassAreSavedSideBySideEachLaneInItsOrder) {
  async::Runtime runtime;
  FakeStores stores;
  std::array<Meeting, 2> passes;
  passes[0].expected = 7;  // stats, points, taps, viewers, goals, close_live, tallies
  passes[1].expected = 7;  // stats, history, points, taps, viewers, goals, tallies
  const auto meets = [&](std::string name, SaveHook save) -> SaveHook {
    auto count = std::make_shared<int>(0);
    return [&, name, save, count]() -> SaveResult {
      passes[static_cast<std::size_t>((*count)++)].arrive(name);
      return save();
    };
  };
  auto state = std::make_shared<AppState>();
  ExitEntries& h = state->exit_entries;
  h.add_step(ExitPass::first_save, exit_slots::backup_run, stores.step("backup"));
  for (const auto& [slot, name] :
       {std::pair{&exit_slots::stats, "stats"}, std::pair{&exit_slots::points, "points"},
        std::pair{&exit_slots::taps, "taps"}, std::pair{&exit_slots::viewer_profiles, "viewers"},
        std::pair{&exit_slots::overlay_goals, "goals"}}) {
    h.add_store_save(*slot, meets(name, stores.saver(name)));
  }
  h.add_store_save(exit_slots::overlay_jars, stores.saver("jars"));
  h.add_step(
      ExitPass::first_save, exit_slots::close_live_in_history,
      [&] {
        passes[0].arrive("close_live");
        stores.note("close_live");
      },
      exit_slots::history.lane);
  auto history_saves = std::make_shared<int>(0);
  h.add_store_save(exit_slots::history, [&, history_saves]() -> SaveResult {
    if ((*history_saves)++ == 1) passes[1].arrive("history");
    stores.note("history");
    return {};
  });
  auto tally_passes = std::make_shared<int>(0);
  h.add_store_step(exit_slots::gift_tallies, [&, tally_passes] {
    passes[static_cast<std::size_t>((*tally_passes)++)].arrive("tallies");
    stores.note("tallies");
  });
  h.add_step(ExitPass::last, 0, stores.step("livefest"));
  stores.failing = {"points"};
  // The taps' final save throws, and so does the profiles', with something that is no exception
  // of the standard library: neither ends the process nor stops another lane.
  h.add_save(
      ExitPass::final_save, exit_slots::taps.final + 1, std::string(exit_slots::taps.final_warning),
      []() -> SaveResult { throw std::runtime_error("disque arraché"); }, exit_slots::taps.lane);
  h.add_save(
      ExitPass::final_save, exit_slots::viewer_profiles.final + 1,
      std::string(exit_slots::viewer_profiles.final_warning), []() -> SaveResult { throw 42; },
      exit_slots::viewer_profiles.lane);

  LogCapture logs;
  run_exit_sequence(state, stores.token, runtime);

  EXPECT_TRUE(passes[0].alone.empty()) << ::testing::PrintToString(passes[0].alone);
  EXPECT_TRUE(passes[1].alone.empty()) << ::testing::PrintToString(passes[1].alone);
  const std::vector<std::string> seen = stores.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "backup");
  EXPECT_EQ(seen.back(), "livefest");
  // Where the nth call of `name` is.
  const auto at = [&](const std::string& name, int nth) {
    int n = 0;
    for (auto it = seen.begin(); it != seen.end(); ++it) {
      if (*it == name && n++ == nth) return it;
    }
    return seen.end();
  };
  for (const char* name : {"stats", "points", "taps", "viewers", "goals", "jars", "history", "tallies"}) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 2) << name << " is saved in each pass";
  }
  EXPECT_LT(at("close_live", 0), at("history", 0));
  EXPECT_LT(at("goals", 0), at("jars", 0)) << "one lane, one after the other";
  EXPECT_LT(at("goals", 1), at("jars", 1));
  // Each pass's saves end before the next pass begins.
  for (const char* name : {"stats", "points", "taps", "viewers", "goals", "jars", "history", "tallies"}) {
    EXPECT_LT(at(name, 0), at("stats", 1)) << name;
    EXPECT_LT(at(name, 0), at("tallies", 1)) << name;
  }
  EXPECT_EQ(warnings_by_pass(logs), (std::vector<std::string>{
                                        "enregistrement des points impossible : écriture de points refusée: "
                                        "Permission denied",
                                        "enregistrement final des points impossible : écriture de points refusée: "
                                        "Permission denied",
                                        "enregistrement final des tapotages impossible : disque arraché",
                                        "enregistrement final des visites des spectateurs impossible : erreur "
                                        "inconnue",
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

// A live task connecting to its host: it ends once the look-up has answered or was given up.
// Parameters, not captures: the coroutine outlives the expression that starts it.
asio::awaitable<void> live_task_in_a_look_up(FakeStores& stores, async::CancellationToken ended) {
  net::NameResolver resolver(co_await asio::this_coro::executor);
  auto [error, results] =
      co_await resolver.async_resolve("webcast.example", "443", asio::as_tuple(asio::use_awaitable));
  stores.note(error == asio::error::operation_aborted ? "look-up given up" : "look-up answered");
  ended.cancel();
}

// Mended: offline with a name server that never answers, the live task sat in a look-up that
// nothing could end, and the exit waited for it until its limit (then the back end's threads
// were joined with the look-up's). The exit gives the look-up up first, says so in one line, and
// the live task ends at once.
TEST(Exit, StopFaultALookUpThatNeverEndsHeldTheLiveTaskAndTheExit) {
  struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
  };
  auto held = std::make_shared<Held>();
  net::set_lookup_function_for_testing([held](const std::string&, const std::string&) {
    std::unique_lock lock(held->mutex);
    held->started = true;
    held->changed.notify_all();
    held->changed.wait(lock, [&] { return held->released; });
    return std::pair{boost::system::error_code(asio::error::host_not_found), net::NameResolver::results_type()};
  });
  async::Runtime runtime;
  FakeStores stores;
  auto state = std::make_shared<AppState>();
  stores.register_all(state->exit_entries);
  async::CancellationToken live_ended;
  runtime.spawn(live_task_in_a_look_up(stores, live_ended));
  state->exit_entries.set_live_task_ended([live_ended]() -> asio::awaitable<void> { co_await live_ended.wait(); });
  {
    std::unique_lock lock(held->mutex);
    ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(20), [&] { return held->started; }));
  }
  LogCapture logs;
  run_exit_sequence(state, stores.token, runtime);
  const auto seen = stores.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "look-up given up") << "the live task ended before the saves";
  EXPECT_TRUE(logs.find(spdlog::level::warn, "arrêt du live").empty()) << "the exit waited for the live task";
  std::vector<std::string> lines;
  for (const auto& line : logs.find(spdlog::level::warn, "abandonné")) lines.push_back(line.message);
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{"fermeture : abandonné sans attendre le réseau : recherche du nom webcast.example"}));
  net::set_lookup_function_for_testing({});
  std::lock_guard lock(held->mutex);
  held->released = true;
  held->changed.notify_all();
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

  expect_exit_order(stores.seen());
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
