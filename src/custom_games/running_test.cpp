#include "custom_games/running.h"

#include "async/runtime.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <utility>

namespace trovalen::custom_games {
namespace {

TEST(CustomGameRunning, AnswersYesNoOrUnknown) {
  async::Runtime runtime;
  bool fail = false;
  ProcessScanner scanner([&]() -> std::expected<std::vector<platform::ProcessInfo>, platform::PlatformError> {
    if (fail) return std::unexpected(platform::PlatformError{});
    return std::vector<platform::ProcessInfo>{{1, "MonJeu.exe", std::nullopt}, {2, "autre.exe", std::nullopt}};
  });
  const auto ask = [&](std::string exe) {
    return runtime.run_blocking(custom_game_running(scanner, runtime.blocking_pool(), std::move(exe)));
  };
  EXPECT_EQ(ask("monjeu.EXE"), Running::yes);
  EXPECT_EQ(ask("absent.exe"), Running::no);
  fail = true;
  EXPECT_EQ(ask("monjeu.exe"), Running::unknown);
  runtime.stop_and_join();
}

TEST(CustomGameRunning, AScannerBusyForLongerThanTheWaitGivesNoList) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool first = true;
  ProcessScanner scanner([&]() -> std::expected<std::vector<platform::ProcessInfo>, platform::PlatformError> {
    if (std::exchange(first, false)) {
      entered.set_value();
      released.wait();
    }
    return std::vector<platform::ProcessInfo>{};
  });
  std::thread busy([&] { (void)scanner.scan(); });
  entered.get_future().wait();
  // The first scan holds the scanner; a second one gives up after its wait.
  EXPECT_FALSE(scanner.scan(std::chrono::milliseconds(20)));
  release.set_value();
  busy.join();
  EXPECT_TRUE(scanner.scan());
}

}  // namespace
}  // namespace trovalen::custom_games
