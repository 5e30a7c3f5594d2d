#include "async/deadline.h"

#include "async/cancellation_token.h"
#include "async/channel.h"
#include "async/internal/test_support.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace trovalen::async {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;
using testing::run_all;
using testing::start;

asio::awaitable<int> wait_then(std::chrono::milliseconds duration, int value) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
  co_return value;
}

TEST(DeadlineTest, TimesOutSlowOperationsAndPassesQuickOnes) {
  asio::io_context ctx;
  Channel<int> never(1);
  Channel<int> ready(1);
  ASSERT_EQ(ready.try_send(3), SendResult::Ok);

  Outcome<std::expected<std::optional<int>, Timeout>> stuck_receive;
  Outcome<std::expected<std::optional<int>, Timeout>> quick_receive;
  Outcome<std::expected<int, Timeout>> slow_timer;
  Outcome<std::expected<int, Timeout>> quick_timer;
  Outcome<std::expected<void, Timeout>> slow_void;
  start(ctx, with_deadline(never.receive(), 3ms), stuck_receive);
  start(ctx, with_deadline(ready.receive(), 10s), quick_receive);
  start(ctx, with_deadline(wait_then(60s, 1), 3ms), slow_timer);
  start(ctx, with_deadline(wait_then(1ms, 2), 10s), quick_timer);
  start(ctx, with_deadline([](Channel<int> c) -> asio::awaitable<void> { co_await c.receive(); }(never), 3ms),
        slow_void);
  run_all(ctx);  // ends well before the long durations: the losers were cancelled

  ASSERT_TRUE(stuck_receive.value.has_value());
  EXPECT_FALSE(stuck_receive.value->has_value());
  ASSERT_TRUE(quick_receive.value.has_value());
  ASSERT_TRUE(quick_receive.value->has_value());
  EXPECT_EQ(**quick_receive.value, std::optional<int>(3));
  ASSERT_TRUE(slow_timer.value.has_value());
  EXPECT_FALSE(slow_timer.value->has_value());
  ASSERT_TRUE(quick_timer.value.has_value());
  ASSERT_TRUE(quick_timer.value->has_value());
  EXPECT_EQ(**quick_timer.value, 2);
  ASSERT_TRUE(slow_void.value.has_value());
  EXPECT_FALSE(slow_void.value->has_value());
}

TEST(DeadlineTest, FailureBeforeTheDeadlineIsPassedOnNotTurnedIntoTimeout) {
  asio::io_context ctx;
  Outcome<std::expected<int, Timeout>> failed;
  start(ctx,
        with_deadline(
            []() -> asio::awaitable<int> {
              throw std::invalid_argument("mauvais");
              co_return 0;
            }(),
            60s),
        failed);
  run_all(ctx);
  ASSERT_TRUE(failed.done);
  ASSERT_TRUE(failed.error);
  EXPECT_THROW(std::rethrow_exception(failed.error), std::invalid_argument);
}

TEST(DeadlineTest, CancellationReachesNestedWaits) {
  // The deadline cancels an operation that itself races the token against a receive.
  asio::io_context ctx;
  CancellationToken token;
  Channel<int> never(1);
  Outcome<std::expected<std::optional<std::optional<int>>, Timeout>> nested;
  start(ctx, with_deadline(run_until_cancelled(token, never.receive()), 2ms), nested);
  run_all(ctx);
  ASSERT_TRUE(nested.value.has_value());
  EXPECT_FALSE(nested.value->has_value());
  EXPECT_EQ(token.waiters_for_testing(), 0u);
  EXPECT_FALSE(token.is_cancelled());
  ASSERT_EQ(never.try_send(1), SendResult::Ok);
  EXPECT_EQ(never.size(), 1u);
}

}  // namespace
}  // namespace trovalen::async
