#include "async/cancellation_token.h"

#include "async/channel.h"
#include "async/internal/test_support.h"
#include "async/runtime.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace trovalen::async {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;
using testing::run_all;
using testing::start;

// Spins (yielding) until `condition` holds or a generous limit passes.
template <class F>
bool eventually(F condition) {
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

asio::awaitable<void> count_when_cancelled(CancellationToken token, std::atomic<int>& woken) {
  co_await token.wait();
  woken.fetch_add(1);
}

TEST(CancellationTokenTest, CancelWakesWaitersOnEveryThreadOnceAndIsIdempotent) {
  Runtime runtime(RuntimeOptions{.io_threads = 4});
  CancellationToken token;
  CancellationToken handle = token;  // another handle of the same token
  constexpr int kWaiters = 40;
  std::atomic<int> woken{0};
  for (int i = 0; i < kWaiters; ++i) {
    runtime.spawn(count_when_cancelled(i % 2 == 0 ? token : handle, woken));
  }
  std::atomic<int> callbacks{0};
  std::vector<CancelRegistration> registrations;
  for (int i = 0; i < 5; ++i) {
    registrations.push_back(token.on_cancel([&] { callbacks.fetch_add(1); }));
  }
  ASSERT_TRUE(eventually([&] { return token.waiters_for_testing() == kWaiters; }));
  EXPECT_EQ(woken.load(), 0);
  EXPECT_FALSE(handle.is_cancelled());

  // Several threads cancel at once; each callback still runs exactly once.
  std::vector<std::thread> cancellers;
  for (int i = 0; i < 4; ++i) {
    cancellers.emplace_back([&, i] { (i % 2 == 0 ? token : handle).cancel(); });
  }
  for (auto& thread : cancellers) {
    thread.join();
  }
  token.cancel();
  EXPECT_TRUE(handle.is_cancelled());
  EXPECT_TRUE(eventually([&] { return woken.load() == kWaiters; }));
  EXPECT_EQ(callbacks.load(), 5);
  EXPECT_EQ(token.waiters_for_testing(), 0u);
}

TEST(CancellationTokenTest, WaitOnCancelledTokenCompletesAtOnce) {
  CancellationToken token;
  token.cancel();
  asio::io_context ctx;
  Outcome<void> waited;
  start(ctx, token.wait(), waited);
  run_all(ctx);
  EXPECT_TRUE(waited.value.has_value());
}

TEST(CancellationTokenTest, OnCancelRunsOnceInOrderAndAtOnceAfterCancel) {
  CancellationToken token;
  std::vector<int> calls;
  CancelRegistration first = token.on_cancel([&] { calls.push_back(1); });
  CancelRegistration dropped = token.on_cancel([&] { calls.push_back(2); });
  CancelRegistration third = token.on_cancel([&] { calls.push_back(3); });
  dropped.reset();
  token.cancel();
  token.cancel();
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));

  CancelRegistration late = token.on_cancel([&] { calls.push_back(4); });
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
}

TEST(CancellationTokenTest, DroppingRegistrationWaitsForItsRunningCallback) {
  CancellationToken token;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> callback_finished{false};
  auto registration = std::make_unique<CancelRegistration>(token.on_cancel([&] {
    entered.set_value();
    released.wait();
    callback_finished = true;
  }));
  std::thread canceller([&] { token.cancel(); });
  entered.get_future().wait();

  std::atomic<bool> dropped{false};
  std::thread dropper([&] {
    registration.reset();
    // The callback may use what its owner frees after dropping the registration.
    EXPECT_TRUE(callback_finished.load());
    dropped = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(dropped.load());
  release.set_value();
  dropper.join();
  canceller.join();
  EXPECT_TRUE(dropped.load());
}

TEST(CancellationTokenTest, CallbackMayDropItsOwnRegistration) {
  CancellationToken token;
  CancelRegistration registration;
  bool ran = false;
  registration = token.on_cancel([&] {
    ran = true;
    registration.reset();
  });
  token.cancel();
  EXPECT_TRUE(ran);
}

TEST(CancellationTokenTest, ChildFollowsParentButNotTheOtherWay) {
  CancellationToken parent;
  CancellationToken child = parent.child();
  CancellationToken grandchild = child.child();
  CancellationToken sibling = parent.child();

  sibling.cancel();
  EXPECT_TRUE(sibling.is_cancelled());
  EXPECT_FALSE(parent.is_cancelled());
  EXPECT_FALSE(child.is_cancelled());

  {
    CancellationToken dropped = parent.child();  // gone before the parent is cancelled
  }
  parent.cancel();
  EXPECT_TRUE(child.is_cancelled());
  EXPECT_TRUE(grandchild.is_cancelled());

  // A child of a cancelled token starts cancelled.
  EXPECT_TRUE(parent.child().is_cancelled());
}

TEST(CancellationTokenTest, SleepForTellsTimeFromCancellation) {
  asio::io_context ctx;
  CancellationToken token;
  CancellationToken untouched;
  Outcome<bool> short_sleep;
  Outcome<bool> cut_sleep;
  start(ctx, sleep_for(untouched, 1ms), short_sleep);
  start(ctx, sleep_for(token, 60s), cut_sleep);
  asio::post(ctx, [&] { token.cancel(); });
  run_all(ctx);
  ASSERT_TRUE(short_sleep.value.has_value());
  EXPECT_TRUE(*short_sleep.value);
  ASSERT_TRUE(cut_sleep.value.has_value());
  EXPECT_FALSE(*cut_sleep.value);

  Outcome<bool> after_cancel;
  ctx.restart();
  start(ctx, sleep_for(token, 60s), after_cancel);
  run_all(ctx);
  ASSERT_TRUE(after_cancel.value.has_value());
  EXPECT_FALSE(*after_cancel.value);
}

TEST(CancellationTokenTest, WaitersThatGiveUpLeaveNoTrace) {
  // A loop that sleeps with the token many times (as periodic tasks do) must not pile up
  // waiters on a token that is never cancelled.
  asio::io_context ctx;
  CancellationToken token;
  Outcome<int> loops;
  start(
      ctx,
      [](CancellationToken t) -> asio::awaitable<int> {
        int count = 0;
        for (int i = 0; i < 200; ++i) {
          if (co_await sleep_for(t, 0ms)) {
            ++count;
          }
        }
        co_return count;
      }(token),
      loops);
  run_all(ctx);
  ASSERT_TRUE(loops.value.has_value());
  EXPECT_EQ(*loops.value, 200);
  EXPECT_EQ(token.waiters_for_testing(), 0u);
}

TEST(CancellationTokenTest, WaitComposesWithOrOperator) {
  using namespace asio::experimental::awaitable_operators;
  asio::io_context ctx;
  CancellationToken token;
  Outcome<std::size_t> winner;
  start(
      ctx,
      [](CancellationToken t) -> asio::awaitable<std::size_t> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
        auto result = co_await (t.wait() || timer.async_wait(asio::use_awaitable));
        co_return result.index();
      }(token),
      winner);
  run_all(ctx);
  ASSERT_TRUE(winner.value.has_value());
  EXPECT_EQ(*winner.value, 1u);
  EXPECT_EQ(token.waiters_for_testing(), 0u);
}

TEST(CancellationTokenTest, RunUntilCancelledReturnsResultOrNothing) {
  asio::io_context ctx;
  CancellationToken token;
  Channel<int> ready(4);
  Channel<int> never(4);
  ASSERT_EQ(ready.try_send(7), SendResult::Ok);

  Outcome<std::optional<std::optional<int>>> finished;
  Outcome<std::optional<std::optional<int>>> cut;
  Outcome<bool> void_cut;
  start(ctx, run_until_cancelled(token, ready.receive()), finished);
  start(ctx, run_until_cancelled(token, never.receive()), cut);
  Outcome<std::optional<bool>> long_sleep;
  start(ctx, run_until_cancelled(token, sleep_for(CancellationToken(), 60s)), long_sleep);
  start(ctx, run_until_cancelled(token, [](Channel<int> c) -> asio::awaitable<void> { co_await c.receive(); }(never)),
        void_cut);
  asio::post(ctx, [&] { token.cancel(); });
  run_all(ctx);

  ASSERT_TRUE(finished.value.has_value());
  EXPECT_EQ(*finished.value, std::optional<std::optional<int>>(7));
  ASSERT_TRUE(cut.value.has_value());
  EXPECT_FALSE(cut.value->has_value());
  ASSERT_TRUE(long_sleep.value.has_value());
  EXPECT_FALSE(long_sleep.value->has_value());
  ASSERT_TRUE(void_cut.value.has_value());
  EXPECT_FALSE(*void_cut.value);
  // The cancelled receive took nothing.
  EXPECT_EQ(never.try_send(1), SendResult::Ok);
  EXPECT_EQ(never.size(), 1u);
}

TEST(CancellationTokenTest, RunUntilCancelledDoesNotStartOnCancelledToken) {
  asio::io_context ctx;
  CancellationToken token;
  token.cancel();
  bool started = false;
  Outcome<std::optional<int>> result;
  start(ctx,
        run_until_cancelled(token,
                            [](bool& flag) -> asio::awaitable<int> {
                              flag = true;
                              co_return 1;
                            }(started)),
        result);
  run_all(ctx);
  ASSERT_TRUE(result.value.has_value());
  EXPECT_FALSE(result.value->has_value());
  EXPECT_FALSE(started);
}

TEST(CancellationTokenTest, RunUntilCancelledPassesFailureWithoutWaitingForCancellation) {
  // The failure must come back at once, not when the token is finally cancelled.
  asio::io_context ctx;
  CancellationToken token;
  Outcome<std::optional<int>> result;
  start(ctx,
        run_until_cancelled(token,
                            []() -> asio::awaitable<int> {
                              throw std::runtime_error("échec");
                              co_return 0;
                            }()),
        result);
  run_all(ctx);
  ASSERT_TRUE(result.done);
  ASSERT_TRUE(result.error);
  EXPECT_THROW(std::rethrow_exception(result.error), std::runtime_error);
  EXPECT_FALSE(token.is_cancelled());
}

// Regression: on a runtime with several threads, the race behind run_until_cancelled cancelled
// one side from the other side's completion while that side was ending on another thread, and
// reached its freed wait (seen by AddressSanitizer as a use after free).
TEST(CancellationTokenTest, RunUntilCancelledWhoseOperationEndsAsTheTokenIsCancelled) {
  Runtime runtime(RuntimeOptions{.io_threads = 4});
  auto take = [](Channel<int> gate) -> asio::awaitable<void> { (void)co_await gate.receive(); };
  auto run = [](CancellationToken token, asio::awaitable<void> op,
                std::shared_ptr<std::promise<void>> ended) -> asio::awaitable<void> {
    (void)co_await run_until_cancelled(std::move(token), std::move(op));
    ended->set_value();
  };
  for (int i = 0; i < 2000; ++i) {
    CancellationToken token;
    Channel<int> gate(1);
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    runtime.spawn(run(token, take(gate), ended));
    ASSERT_TRUE(eventually([&] { return token.waiters_for_testing() == 1; }));
    // The operation and the token end at the same moment, from two threads.
    std::thread sender([gate] { (void)gate.try_send(1); });
    token.cancel();
    sender.join();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "iteration " << i;
  }
}

}  // namespace
}  // namespace trovalen::async
