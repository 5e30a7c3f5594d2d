#include "async/semaphore.h"

#include "async/deadline.h"
#include "async/internal/test_support.h"
#include "async/runtime.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <vector>

namespace trovalen::async {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;
using testing::run_all;
using testing::start;

TEST(SemaphoreTest, TryAcquireTakesFreePlacesOnly) {
  Semaphore semaphore(2);
  std::optional<Semaphore::Permit> a = semaphore.try_acquire();
  std::optional<Semaphore::Permit> b = semaphore.try_acquire();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(semaphore.try_acquire().has_value());
  EXPECT_EQ(semaphore.available(), 0u);
  a.reset();
  EXPECT_EQ(semaphore.available(), 1u);
  Semaphore::Permit moved = std::move(*b);
  EXPECT_FALSE(b->holds());
  b.reset();
  EXPECT_EQ(semaphore.available(), 1u);  // the moved-from permit gave nothing back
  moved.release();
  moved.release();
  EXPECT_EQ(semaphore.available(), 2u);
}

TEST(SemaphoreTest, AcquireWaitsForReleaseAndCancelledWaitTakesNothing) {
  asio::io_context ctx;
  Semaphore semaphore(1);
  std::optional<Semaphore::Permit> held = semaphore.try_acquire();
  ASSERT_TRUE(held);

  Outcome<std::expected<Semaphore::Permit, Timeout>> gave_up;
  start(ctx, with_deadline(semaphore.acquire(), 2ms), gave_up);
  run_all(ctx);
  ASSERT_TRUE(gave_up.value.has_value());
  EXPECT_FALSE(gave_up.value->has_value());

  Outcome<Semaphore::Permit> waited;
  ctx.restart();
  start(ctx, semaphore.acquire(), waited);
  asio::post(ctx, [&] {
    EXPECT_FALSE(waited.done);
    held.reset();
  });
  run_all(ctx);
  ASSERT_TRUE(waited.value.has_value());
  EXPECT_TRUE(waited.value->holds());
  EXPECT_EQ(semaphore.available(), 0u);
  waited.value.reset();
  EXPECT_EQ(semaphore.available(), 1u);
}

TEST(SemaphoreTest, NeverMoreHoldersThanPlacesAcrossThreads) {
  Runtime runtime(RuntimeOptions{.io_threads = 4});
  Semaphore semaphore(3);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::future<void>> tasks;
  for (int i = 0; i < 40; ++i) {
    tasks.push_back(asio::co_spawn(
        runtime.executor(),
        [](Semaphore s, std::atomic<int>& in, std::atomic<int>& peak) -> asio::awaitable<void> {
          Semaphore::Permit permit = co_await s.acquire();
          int now = in.fetch_add(1) + 1;
          int seen = peak.load();
          while (now > seen && !peak.compare_exchange_weak(seen, now)) {
          }
          asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
          co_await timer.async_wait(asio::use_awaitable);
          in.fetch_sub(1);
        }(semaphore, inside, most),
        asio::use_future));
  }
  for (auto& task : tasks) {
    task.get();
  }
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 1);
  EXPECT_EQ(semaphore.available(), 3u);
}

}  // namespace
}  // namespace trovalen::async
