// The end asked from a thread other than the guarded one, as when the X library's exit meets the
// web engine's graphics thread: once the start may have opened its stores, the stop is asked and
// the process ends once everything is saved; before that, it ends at once without asking, since
// the UI thread may be waiting in the X library for the display that thread holds.
#include "shell/exit_guard.h"

#include "base/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace trovalen::shell {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// In the child of a death test: the guard armed on this thread, the stores opened or not, then
// the end asked from another thread. The asked stop says so on the standard error and has the
// saves come from a thread of its own; the program's lines go there too.
void end_from_another_thread_during_the_start(bool stores_opened) {
  logging::add_sink_for_testing(std::make_shared<spdlog::sinks::stderr_sink_mt>());
  logging::set_level_for_testing(spdlog::level::info);
  ExitGuard guard([] {},
                  [] {
                    std::fputs("stop asked\n", stderr);
                    std::thread([] { ExitGuard::saved(0, std::chrono::seconds(30)); }).detach();
                  });
  if (stores_opened) ExitGuard::stores_may_open();
  std::thread([] { ExitGuard::end_from_another_thread("connexion à l'affichage perdue"); }).join();
}

// Mended: the end asked from the web engine's graphics thread while the main window was being
// made asked for the stop and waited for its saves, which the UI thread, waiting for the display
// that thread held, never ran: the program stayed a minute after the display's end.
TEST(ExitGuard, StopFaultTheDisplaysEndDuringTheStartWaitedForAStopThatNeverCame) {
  // The children run the binary again: this process runs the web engine's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(end_from_another_thread_during_the_start(false), ::testing::ExitedWithCode(0),
              AllOf(HasSubstr("connexion à l'affichage perdue pendant le démarrage, rien d'ouvert à enregistrer"),
                    Not(HasSubstr("stop asked"))));
  EXPECT_EXIT(end_from_another_thread_during_the_start(true), ::testing::ExitedWithCode(0),
              AllOf(HasSubstr("connexion à l'affichage perdue : fermeture normale"), HasSubstr("stop asked"),
                    Not(HasSubstr("rien d'ouvert")), Not(HasSubstr("ne vient pas"))));
}

}  // namespace
}  // namespace trovalen::shell
