#include "async/runtime.h"

#include "async/cancellation_token.h"
#include "async/channel.h"
#include "async/deadline.h"
#include "async/spawn_blocking.h"

#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace trovalen::async {
namespace {

using namespace std::chrono_literals;

struct WorkFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(SpawnBlockingTest, RunsOnThePoolAndResumesOnTheCallersExecutor) {
  Runtime runtime;
  auto pool = runtime.blocking_pool();
  auto io = runtime.executor();
  struct Seen {
    bool work_on_pool = false;
    bool work_on_io = true;
    bool resumed_on_io = false;
    bool resumed_on_pool = true;
    int value = 0;
  };
  Seen seen = runtime.run_blocking([](decltype(pool) p, asio::any_io_executor caller) -> asio::awaitable<Seen> {
    Seen s;
    s.value = co_await spawn_blocking(p, [&] {
      s.work_on_pool = p.running_in_this_thread();
      s.work_on_io = caller.target<asio::io_context::executor_type>()->running_in_this_thread();
      return 42;
    });
    s.resumed_on_io = caller.target<asio::io_context::executor_type>()->running_in_this_thread();
    s.resumed_on_pool = p.running_in_this_thread();
    co_return s;
  }(pool, io));
  EXPECT_EQ(seen.value, 42);
  EXPECT_TRUE(seen.work_on_pool);
  EXPECT_FALSE(seen.work_on_io);
  EXPECT_TRUE(seen.resumed_on_io);
  EXPECT_FALSE(seen.resumed_on_pool);
}

TEST(SpawnBlockingTest, ExceptionsReachTheAwaitingCoroutine) {
  Runtime runtime;
  auto pool = runtime.blocking_pool();
  std::string caught = runtime.run_blocking([](decltype(pool) p) -> asio::awaitable<std::string> {
    try {
      co_await spawn_blocking(p, []() -> void { throw WorkFailed("disque plein"); });
    } catch (const WorkFailed& e) {
      co_return e.what();
    }
    co_return "";
  }(pool));
  EXPECT_EQ(caught, "disque plein");
  // The same through run_blocking, to the outside thread.
  EXPECT_THROW(runtime.run_blocking(spawn_blocking(pool, []() -> int { throw WorkFailed("x"); })), WorkFailed);
}

TEST(RuntimeTest, RunBlockingReturnsResultsAndRefusesRuntimeThreads) {
  Runtime runtime;
  EXPECT_EQ(runtime.run_blocking([]() -> asio::awaitable<int> { co_return 5; }()), 5);
  runtime.run_blocking([]() -> asio::awaitable<void> { co_return; }());

  // From a pool thread and from an io thread it would deadlock: refused.
  auto pool = runtime.blocking_pool();
  EXPECT_THROW(runtime.run_blocking(
                   spawn_blocking(pool, [&] { runtime.run_blocking([]() -> asio::awaitable<void> { co_return; }()); })),
               std::logic_error);
  EXPECT_THROW(runtime.run_blocking([](Runtime& r) -> asio::awaitable<void> {
    r.run_blocking([]() -> asio::awaitable<void> { co_return; }());
    co_return;
  }(runtime)),
               std::logic_error);
}

TEST(RuntimeTest, DetachedTaskFailureGoesToTheReporter) {
  std::promise<std::string> reported;
  Runtime runtime(RuntimeOptions{.on_task_error = [&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reported.set_value(e.what());
    }
  }});
  runtime.spawn([]() -> asio::awaitable<void> {
    throw WorkFailed("tâche en échec");
    co_return;
  }());
  auto future = reported.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), "tâche en échec");
  // The runtime goes on.
  EXPECT_EQ(runtime.run_blocking([]() -> asio::awaitable<int> { co_return 1; }()), 1);
}

TEST(RuntimeTest, StopJoinsWithTasksStillWaiting) {
  auto runtime = std::make_unique<Runtime>(RuntimeOptions{.io_threads = 3, .blocking_threads = 2});
  CancellationToken token;
  Channel<int> channel(1);
  std::promise<void> job_started;
  std::atomic<bool> job_finished{false};
  runtime->spawn([](CancellationToken t) -> asio::awaitable<void> { co_await t.wait(); }(token));
  runtime->spawn([](Channel<int> c) -> asio::awaitable<void> { co_await c.receive(); }(channel));
  runtime->spawn([](decltype(runtime->blocking_pool()) p, std::promise<void>& started,
                    std::atomic<bool>& finished) -> asio::awaitable<void> {
    co_await spawn_blocking(p, [&] {
      started.set_value();
      std::this_thread::sleep_for(20ms);
      finished = true;
    });
  }(runtime->blocking_pool(), job_started, job_finished));
  job_started.get_future().wait();

  runtime->stop_and_join();
  EXPECT_TRUE(runtime->stopped());
  EXPECT_TRUE(job_finished.load());  // a running job ends before the pool is joined
  runtime->stop_and_join();          // again: nothing to do
  EXPECT_THROW(runtime->run_blocking([]() -> asio::awaitable<void> { co_return; }()), std::logic_error);
  runtime.reset();  // abandoned tasks are freed; they must let go of the token and channel
  EXPECT_EQ(token.waiters_for_testing(), 0u);
  EXPECT_EQ(channel.try_send(1), SendResult::Ok);
}

}  // namespace
}  // namespace trovalen::async

namespace trovalen::async {
namespace {

// A deadline that passes while blocking work runs must not reach the pool thread (which would
// end the process); the work finishes and its result is still delivered after it.
TEST(SpawnBlockingTest, ADeadlineDoesNotCancelWorkOnThePool) {
  Runtime runtime;
  auto pool = runtime.blocking_pool();
  std::atomic<bool> finished{false};
  auto outcome = runtime.run_blocking(
      [](decltype(pool) p, std::atomic<bool>& done) -> asio::awaitable<std::expected<int, Timeout>> {
        auto work = [&done] {
          std::this_thread::sleep_for(100ms);
          done = true;
          return 7;
        };
        co_return co_await with_deadline(spawn_blocking(p, std::move(work)), 10ms);
      }(pool, finished));
  EXPECT_TRUE(finished.load());
  ASSERT_TRUE(outcome.has_value()) << "the result that arrives with the deadline is kept";
  EXPECT_EQ(*outcome, 7);
}

}  // namespace
}  // namespace trovalen::async
