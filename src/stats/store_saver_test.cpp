#include "stats/store_saver.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "fakes/log_capture.h"
#include "fakes/wait_until.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace trovalen::stats::store_saver_test {
namespace {

using trovalen::testing::LogCapture;

TEST(StoreSaver, AFailureIsLoggedOncePerSeriesAndTheRecoveryOnce) {
  LogCapture logs;
  PeriodicSaver saver("stats flush task failed: ");
  for (int pass = 0; pass < 10; ++pass) {
    saver.report(
        {{"des statistiques", std::unexpected(std::string("disque plein: errno 28"))}, {"des points", SaverResult{}}});
  }
  EXPECT_EQ(
      logs.find(spdlog::level::warn, "enregistrement des statistiques impossible : disque plein: errno 28").size(), 1u);
  saver.report({{"des statistiques", SaverResult{}}, {"de l'historique des lives", std::unexpected(std::string("x"))}});
  saver.report({{"des statistiques", SaverResult{}}});
  EXPECT_EQ(logs.find(spdlog::level::info, "enregistrement des statistiques rétabli").size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::warn, "enregistrement de l'historique des lives impossible : x").size(), 1u);
  EXPECT_TRUE(logs.find(spdlog::level::info, "des points").empty()) << "the flags never mix";
}

TEST(StoreSaver, APassRunsEachStoreAtItsPlaceWhateverTheOthersGave) {
  PeriodicSaver saver("x");
  std::vector<std::string> order;
  saver.add({saver_position::history, "history", {}, [&]() -> SaverResult {
               order.push_back("history");
               return {};
             }});
  saver.add({saver_position::statistics, "stats", {}, [&]() -> SaverResult {
               order.push_back("stats");
               return std::unexpected(std::string("non"));
             }});
  saver.add({saver_position::stats_day, "", [&] { order.push_back("day"); }, {}});
  saver.add({saver_position::points, "points", [&] { order.push_back("points day"); },
             [&]() -> SaverResult {
               order.push_back("points");
               return {};
             }});
  const auto outcomes = saver.flush();
  EXPECT_EQ(order, (std::vector<std::string>{"day", "points day", "points", "stats", "history"}));
  ASSERT_EQ(outcomes.size(), 3u) << "a day check alone reports nothing";
  EXPECT_FALSE(outcomes[1].result);
  EXPECT_TRUE(outcomes[2].result);
}

TEST(StoreSaver, TheTaskSavesAtOnceThenEndsAtTheTokenWithoutAnotherPass) {
  async::Runtime runtime;
  auto saver = std::make_shared<PeriodicSaver>("x");
  std::atomic<int> passes{0};
  saver->add({0, "store", {}, [&]() -> SaverResult {
                ++passes;
                return {};
              }});
  async::CancellationToken token;
  std::thread task([&] { runtime.run_blocking(saver->run(runtime.blocking_pool(), std::chrono::hours(1), token)); });
  EXPECT_TRUE(trovalen::testing::wait_until([&] { return passes.load() == 1; })) << "the first pass at once";
  token.cancel();
  task.join();
  EXPECT_EQ(passes.load(), 1);
}

// The saver driven by hand on the test's thread (its passes on the same thread): after a pass
// that leaves nothing to write it sleeps, whatever its period, until a store wakes it; while a
// store still has something (a failed write) it passes again every period.
TEST(StoreSaver, SleepsWhileNothingWaitsAndPassesAgainOnceWoken) {
  boost::asio::io_context io;
  auto saver = std::make_shared<PeriodicSaver>("x");
  int passes = 0;
  bool dirty = true;
  bool failing = false;
  saver->add({0,
              "store",
              {},
              [&]() -> SaverResult {
                ++passes;
                if (failing) return std::unexpected(std::string("disque plein"));
                dirty = false;
                return {};
              },
              [&] { return dirty; }});
  async::CancellationToken token;
  bool ended = false;
  // A period of nothing at all: only the rest can keep the saver from passing again and again.
  boost::asio::co_spawn(io, saver->run(io.get_executor(), std::chrono::milliseconds(0), token),
                        [&](std::exception_ptr) { ended = true; });
  auto run_ready = [&] {
    io.restart();
    io.poll();
  };
  run_ready();
  EXPECT_EQ(passes, 1) << "the first pass at once";
  run_ready();
  EXPECT_EQ(passes, 1) << "nothing waits: it sleeps";

  dirty = true;  // a change that does not wake it (no store does that) is not looked for
  run_ready();
  EXPECT_EQ(passes, 1);
  saver->wake();
  run_ready();
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(dirty);

  // A write that fails leaves the store with something to write: passes follow, unwoken.
  failing = true;
  dirty = true;
  saver->wake();
  for (int i = 0; i < 1000 && passes < 6; ++i) {
    io.restart();
    io.poll_one();
  }
  EXPECT_EQ(passes, 6);
  failing = false;
  for (int i = 0; i < 1000 && dirty; ++i) {
    io.restart();
    io.poll_one();
  }
  run_ready();
  const int settled = passes;
  run_ready();
  EXPECT_EQ(passes, settled) << "written: it sleeps again";

  token.cancel();
  run_ready();
  EXPECT_TRUE(ended);
}

// The rest ends by itself when the day checks come due.
TEST(StoreSaver, TheRestEndsForTheDayChecks) {
  boost::asio::io_context io;
  auto saver = std::make_shared<PeriodicSaver>("x");
  int checks = 0;
  saver->add({0, "", [&] { ++checks; }, {}, [] { return false; }});
  async::CancellationToken token;
  boost::asio::co_spawn(
      io,
      saver->run(io.get_executor(), std::chrono::milliseconds(0), token, [] { return std::chrono::milliseconds(1); }),
      [](std::exception_ptr) {});
  while (checks < 3) io.run_one();
  token.cancel();
  io.run();
  EXPECT_GE(checks, 3);
}

TEST(StoreSaver, UntilTheNextLocalDay) {
  constexpr std::uint64_t kMidnight = 1'700'006'400'000;  // 2023-11-15 00:00, UTC
  struct Case {
    const char* name;
    std::uint64_t now_ms;
    bool day_clock;
    std::chrono::milliseconds expected;
  };
  const Case cases[] = {
      {"hours before midnight", kMidnight - 3'600'000, true, kMaxSaverRest},
      {"25 s before midnight", kMidnight - 25'000, true, std::chrono::milliseconds(25'000)},
      {"just past midnight", kMidnight + 1, true, kMaxSaverRest},
      {"without a day clock", kMidnight - 25'000, false, kMaxSaverRest},
  };
  for (const Case& c : cases) {
    ManualClock clock(c.now_ms);
    EXPECT_EQ(until_next_day(clock, c.day_clock ? &clock : nullptr, kMaxSaverRest), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace trovalen::stats::store_saver_test
