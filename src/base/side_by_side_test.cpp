#include "base/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace trovalen {
namespace {

using namespace std::chrono_literals;

struct Throws {
  const char* name;
  bool here;
  bool beside;
  const char* rethrown;  // the exception's text seen by the caller, empty for none
};

// Whatever either side throws, both run to their end before the call returns (the thread is
// joined), and the caller sees the calling thread's exception first.
TEST(RunSideBySide, ReturnsOnceBothEndedWhateverEitherThrows) {
  const std::vector<Throws> cases = {
      {"neither", false, false, ""},
      {"here", true, false, "here"},
      {"beside", false, true, "beside"},
      {"both", true, true, "here"},
  };
  for (const Throws& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> beside_ended = false;
    std::atomic<bool> here_ended = false;
    std::thread::id here_thread;
    std::thread::id beside_thread;
    std::string seen;
    try {
      run_side_by_side(
          [&] {
            here_thread = std::this_thread::get_id();
            here_ended = true;
            if (c.here) throw std::runtime_error("here");
          },
          [&] {
            beside_thread = std::this_thread::get_id();
            // Slower than the calling thread's side: the call still waits for it.
            std::this_thread::sleep_for(50ms);
            beside_ended = true;
            if (c.beside) throw std::runtime_error("beside");
          });
    } catch (const std::runtime_error& e) {
      seen = e.what();
    }
    EXPECT_TRUE(here_ended);
    EXPECT_TRUE(beside_ended);
    EXPECT_EQ(here_thread, std::this_thread::get_id());
    EXPECT_NE(beside_thread, std::this_thread::get_id());
    EXPECT_EQ(seen, c.rethrown);
  }
}

}  // namespace
}  // namespace trovalen
