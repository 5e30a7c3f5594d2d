#include "platform/random.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

// ---- A generator that answers as a test scripts it --------------------------------------------
// The program's getrandom calls land here first (the definitions of the executable come before
// the C library's). While a script is set, each call takes its next answer: an error number, or a
// count of bytes filled with 0xAB; past the script, and without one, the call is passed on.

namespace {

struct Answer {
  int error = 0;           // errno to fail with, when not 0
  std::size_t filled = 0;  // bytes given otherwise
};

std::mutex g_script_mutex;
std::deque<Answer>* g_script = nullptr;
std::vector<std::size_t>* g_requests = nullptr;

}  // namespace

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  static const auto next = reinterpret_cast<ssize_t (*)(void*, size_t, unsigned int)>(::dlsym(RTLD_NEXT, "getrandom"));
  {
    std::lock_guard lock(g_script_mutex);
    if (g_requests) g_requests->push_back(length);
    if (g_script && !g_script->empty()) {
      const Answer answer = g_script->front();
      g_script->pop_front();
      if (answer.error != 0) {
        errno = answer.error;
        return -1;
      }
      const std::size_t given = std::min(answer.filled, length);
      std::memset(buffer, 0xAB, given);
      return static_cast<ssize_t>(given);
    }
  }
  return next(buffer, length, flags);
}

namespace trovalen::platform {
namespace {

// Sets the generator's script for one test and records the sizes asked for.
class ScriptedGenerator {
 public:
  explicit ScriptedGenerator(std::deque<Answer> script) : script_(std::move(script)) {
    std::lock_guard lock(g_script_mutex);
    g_script = &script_;
    g_requests = &requests_;
  }
  ~ScriptedGenerator() {
    std::lock_guard lock(g_script_mutex);
    g_script = nullptr;
    g_requests = nullptr;
  }
  std::vector<std::size_t> requests() {
    std::lock_guard lock(g_script_mutex);
    return requests_;
  }

 private:
  std::deque<Answer> script_;
  std::vector<std::size_t> requests_;
};

TEST(RandomBytes, InterruptionsAndPartialAnswersAreContinued) {
  std::array<std::byte, 32> bytes{};
  ScriptedGenerator generator(std::deque<Answer>{{.error = EINTR}, {.filled = 5}, {.error = EINTR}, {.filled = 20}});
  ASSERT_TRUE(fill_random_bytes(bytes));
  // The rest after the scripted parts came from the system's generator.
  EXPECT_EQ(generator.requests(), (std::vector<std::size_t>{32, 32, 27, 27, 7}));
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 25, [](std::byte b) { return b == std::byte{0xAB}; }));
}

TEST(RandomBytes, AFailingGeneratorIsAnError) {
  std::array<std::byte, 8> bytes{};
  {
    ScriptedGenerator generator(std::deque<Answer>{{.error = ENOSYS}});
    auto filled = fill_random_bytes(bytes);
    ASSERT_FALSE(filled);
    EXPECT_EQ(filled.error().detail, "Function not implemented");
  }
  ScriptedGenerator generator(std::deque<Answer>{{.filled = 3}, {.error = EIO}});
  auto number = random_u64();
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error().detail, "Input/output error");
}

TEST(RandomBytes, TheSystemGeneratorAnswers) {
  auto a = random_u64();
  auto b = random_u64();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(*a, *b);
  std::array<std::byte, 4096> bytes{};
  ASSERT_TRUE(fill_random_bytes(bytes));
  EXPECT_GT(std::count_if(bytes.begin(), bytes.end(), [](std::byte b) { return b != std::byte{0}; }), 3000);
}

}  // namespace
}  // namespace trovalen::platform
