#include "stats/store_saver.h"

#include "async/runtime.h"
#include "fakes/log_capture.h"
#include "fakes/wait_until.h"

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

}  // namespace
}  // namespace trovalen::stats::store_saver_test
