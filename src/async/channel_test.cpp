#include "async/channel.h"

#include "async/deadline.h"
#include "async/internal/test_support.h"
#include "async/runtime.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace trovalen::async {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;
using testing::run_all;
using testing::start;

TEST(ChannelTest, TrySendTellsFullFromClosed) {
  Channel<int> channel(2);
  EXPECT_EQ(channel.try_send(1), SendResult::Ok);
  EXPECT_EQ(channel.try_send(2), SendResult::Ok);
  EXPECT_EQ(channel.try_send(3), SendResult::Full);
  EXPECT_EQ(channel.size(), 2u);
  channel.close();
  EXPECT_EQ(channel.try_send(4), SendResult::Closed);
  EXPECT_TRUE(channel.is_closed());
  EXPECT_EQ(channel.size(), 2u);
}

// A refused item stays with its sender, so it can go elsewhere; an accepted one moves in.
TEST(ChannelTest, TrySendFromKeepsARefusedItem) {
  Channel<std::string> channel(1);
  std::string first = "premier";
  EXPECT_EQ(channel.try_send_from(first), SendResult::Ok);
  std::string second = "second";
  EXPECT_EQ(channel.try_send_from(second), SendResult::Full);
  EXPECT_EQ(second, "second");
  channel.close();
  EXPECT_EQ(channel.try_send_from(second), SendResult::Closed);
  EXPECT_EQ(second, "second");
  EXPECT_EQ(channel.try_receive(), std::optional<std::string>("premier"));
}

asio::awaitable<std::vector<int>> drain(Channel<int> channel) {
  std::vector<int> got;
  for (;;) {
    std::optional<int> item = co_await channel.receive();
    if (!item) {
      break;
    }
    got.push_back(*item);
  }
  co_return got;
}

TEST(ChannelTest, ItemsSentBeforeCloseAreReceivedThenNothing) {
  asio::io_context ctx;
  Channel<int> channel(4);
  ASSERT_EQ(channel.try_send(1), SendResult::Ok);
  ASSERT_EQ(channel.try_send(2), SendResult::Ok);
  ASSERT_EQ(channel.try_send(3), SendResult::Ok);
  channel.close();

  Outcome<std::vector<int>> drained;
  Outcome<std::optional<int>> after;
  Outcome<bool> late_send;
  start(ctx, drain(channel), drained);
  start(ctx, channel.receive(), after);
  start(ctx, channel.send(9), late_send);
  run_all(ctx);

  ASSERT_TRUE(drained.value.has_value());
  EXPECT_EQ(*drained.value, (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(after.value.has_value());
  EXPECT_FALSE(after.value->has_value());
  ASSERT_TRUE(late_send.value.has_value());
  EXPECT_FALSE(*late_send.value);
}

TEST(ChannelTest, CloseWakesWaitingReceiverAndSender) {
  asio::io_context ctx;
  Channel<int> empty(1);
  Channel<int> full(1);
  ASSERT_EQ(full.try_send(1), SendResult::Ok);

  Outcome<std::optional<int>> receive;
  Outcome<bool> send;
  start(ctx, empty.receive(), receive);
  start(ctx, full.send(2), send);
  asio::post(ctx, [&] {
    EXPECT_FALSE(receive.done);
    EXPECT_FALSE(send.done);
    empty.close();
    full.close();
  });
  run_all(ctx);

  ASSERT_TRUE(receive.value.has_value());
  EXPECT_FALSE(receive.value->has_value());
  ASSERT_TRUE(send.value.has_value());
  EXPECT_FALSE(*send.value);
  EXPECT_EQ(full.size(), 1u);  // the refused item did not get in
}

TEST(ChannelTest, SendWaitsForRoomAndReceiveWaitsForItem) {
  asio::io_context ctx;
  Channel<std::unique_ptr<int>> channel(1);  // move-only items
  ASSERT_EQ(channel.try_send(std::make_unique<int>(1)), SendResult::Ok);
  Outcome<bool> waiting_send;
  Outcome<std::optional<std::unique_ptr<int>>> first;
  start(ctx, channel.send(std::make_unique<int>(2)), waiting_send);
  asio::post(ctx, [&] {
    EXPECT_FALSE(waiting_send.done);
    start(ctx, channel.receive(), first);
  });
  run_all(ctx);
  ASSERT_TRUE(first.value && *first.value);
  EXPECT_EQ(***first.value, 1);
  ASSERT_TRUE(waiting_send.value.has_value());
  EXPECT_TRUE(*waiting_send.value);
  EXPECT_EQ(channel.size(), 1u);

  Outcome<std::optional<std::unique_ptr<int>>> second;
  Outcome<std::optional<std::unique_ptr<int>>> third;
  ctx.restart();
  start(ctx, channel.receive(), second);
  start(ctx, channel.receive(), third);  // finds the channel empty and waits
  asio::post(ctx, [&] {
    EXPECT_FALSE(third.done);
    EXPECT_EQ(channel.try_send(std::make_unique<int>(3)), SendResult::Ok);
  });
  run_all(ctx);
  ASSERT_TRUE(second.value && *second.value);
  EXPECT_EQ(***second.value, 2);
  ASSERT_TRUE(third.value && *third.value);
  EXPECT_EQ(***third.value, 3);
}

TEST(ChannelTest, CancelledOperationsLeaveTheChannelUnchanged) {
  asio::io_context ctx;
  Channel<int> channel(1);
  Outcome<std::expected<std::optional<int>, Timeout>> receive;
  start(ctx, with_deadline(channel.receive(), 2ms), receive);
  run_all(ctx);
  ASSERT_TRUE(receive.value.has_value());
  EXPECT_FALSE(receive.value->has_value());

  ASSERT_EQ(channel.try_send(5), SendResult::Ok);
  Outcome<std::expected<bool, Timeout>> send;
  ctx.restart();
  start(ctx, with_deadline(channel.send(6), 2ms), send);
  run_all(ctx);
  ASSERT_TRUE(send.value.has_value());
  EXPECT_FALSE(send.value->has_value());
  EXPECT_EQ(channel.size(), 1u);

  Outcome<std::optional<int>> got;
  ctx.restart();
  start(ctx, channel.receive(), got);
  run_all(ctx);
  ASSERT_TRUE(got.value.has_value());
  EXPECT_EQ(*got.value, std::optional<int>(5));
  EXPECT_EQ(channel.size(), 0u);
}

asio::awaitable<void> produce(Channel<int> channel, int producer, int count) {
  for (int i = 0; i < count; ++i) {
    int item = producer * 1'000'000 + i;
    if (i % 3 == 0) {
      // Non-waiting sends, retried when full.
      while (channel.try_send(item) == SendResult::Full) {
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      }
    } else {
      EXPECT_TRUE(co_await channel.send(item));
    }
  }
}

TEST(ChannelTest, ManyProducersOnSeveralThreadsDeliverEveryItemOnceInProducerOrder) {
  Runtime runtime(RuntimeOptions{.io_threads = 4});
  constexpr int kProducers = 8;
  constexpr int kItems = 2000;
  Channel<int> channel(16);
  std::atomic<int> producers_left{kProducers};
  for (int p = 0; p < kProducers; ++p) {
    runtime.spawn([](Channel<int> c, int id, std::atomic<int>& left) -> asio::awaitable<void> {
      co_await produce(c, id, kItems);
      if (left.fetch_sub(1) == 1) {
        c.close();
      }
    }(channel, p, producers_left));
  }
  std::vector<int> got = runtime.run_blocking(drain(channel));

  ASSERT_EQ(got.size(), static_cast<std::size_t>(kProducers * kItems));
  std::vector<int> next(kProducers, 0);
  for (int item : got) {
    int producer = item / 1'000'000;
    int index = item % 1'000'000;
    ASSERT_LT(producer, kProducers);
    ASSERT_EQ(index, next[producer]) << "producer " << producer;
    ++next[producer];
  }
}

// A timed receive: the time running out, an item or the close arriving during the wait, and
// a cancelled wait that takes nothing.
TEST(ChannelTest, ReceiveUntilEndsWithTheItemTheCloseOrTheDeadline) {
  asio::io_context ctx;
  Channel<int> channel(1);
  using Timed = std::optional<std::optional<int>>;
  Outcome<Timed> timed_out;
  const auto before = std::chrono::steady_clock::now();
  start(ctx, channel.receive_until(before + 5ms), timed_out);
  run_all(ctx);
  ASSERT_TRUE(timed_out.value);
  EXPECT_EQ(*timed_out.value, std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 5ms);

  Outcome<Timed> got;
  ctx.restart();
  start(ctx, channel.receive_until(std::chrono::steady_clock::now() + 10s), got);
  asio::post(ctx, [channel] { (void)channel.try_send(7); });
  run_all(ctx);
  ASSERT_TRUE(got.value);
  EXPECT_EQ(*got.value, std::optional<int>(7));

  Outcome<std::expected<Timed, Timeout>> cancelled;
  ctx.restart();
  start(ctx, with_deadline(channel.receive_until(std::chrono::steady_clock::now() + 10s), 2ms), cancelled);
  run_all(ctx);
  ASSERT_TRUE(cancelled.value);
  EXPECT_FALSE(cancelled.value->has_value());
  ASSERT_EQ(channel.try_send(8), SendResult::Ok);
  EXPECT_EQ(channel.try_receive(), std::optional<int>(8)) << "the cancelled wait took nothing";

  Outcome<Timed> closed;
  ctx.restart();
  start(ctx, channel.receive_until(std::chrono::steady_clock::now() + 10s), closed);
  asio::post(ctx, [channel] { channel.close(); });
  run_all(ctx);
  ASSERT_TRUE(closed.value);
  EXPECT_EQ(*closed.value, std::optional<std::optional<int>>(std::optional<int>()));
}

// Many short timed waits on several threads while a producer sends: every item is received
// once, whichever of the timer and the send wakes the wait.
TEST(ChannelTest, ReceiveUntilLosesNothingWhenTimerAndSendMeet) {
  Runtime runtime(RuntimeOptions{.io_threads = 4});
  Channel<int> channel(4);
  constexpr int kItems = 3000;
  auto consume = [](Channel<int> c) -> asio::awaitable<long long> {
    long long sum = 0;
    for (;;) {
      auto got = co_await c.receive_until(std::chrono::steady_clock::now() + std::chrono::microseconds(50));
      if (!got) continue;
      if (!*got) co_return sum;
      sum += **got;
    }
  };
  std::thread producer([channel] {
    for (int i = 1; i <= kItems; ++i) {
      while (channel.try_send(i) == SendResult::Full) std::this_thread::yield();
      if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(40));
    }
    channel.close();
  });
  const long long sum = runtime.run_blocking(consume(channel));
  producer.join();
  EXPECT_EQ(sum, static_cast<long long>(kItems) * (kItems + 1) / 2);
}

// One wait on two channels: whichever gets an item or is closed ends it, with nothing taken; a
// channel already holding an item or closed ends it at once.
TEST(ChannelTest, WaitForEitherEndsOnAnItemOrACloseOfEitherChannelAndTakesNothing) {
  struct Case {
    const char* name;
    bool on_second;
    bool close;
    bool before;  // the item or the close is there before the wait begins
  };
  const Case cases[] = {
      {"item in the first", false, false, false},  {"item in the second", true, false, false},
      {"first closed", false, true, false},        {"second closed", true, true, false},
      {"first holds an item", false, false, true}, {"second already closed", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context ctx;
    Channel<int> first(1);
    Channel<std::string> second(1);
    const auto act = [&] {
      if (c.on_second) {
        if (c.close) {
          second.close();
        } else {
          ASSERT_EQ(second.try_send("deux"), SendResult::Ok);
        }
      } else if (c.close) {
        first.close();
      } else {
        ASSERT_EQ(first.try_send(1), SendResult::Ok);
      }
    };
    if (c.before) act();
    Outcome<void> waited;
    start(ctx, wait_for_either(first, second), waited);
    if (!c.before) asio::post(ctx, act);
    run_all(ctx);
    ASSERT_TRUE(waited.done);
    EXPECT_FALSE(waited.error);
    EXPECT_EQ(first.size() + second.size(), c.close ? 0u : 1u) << "the wait took nothing";
  }
}

TEST(ChannelTest, ACancelledWaitForEitherThrowsAndTheChannelsStillWake) {
  asio::io_context ctx;
  Channel<int> first(1);
  Channel<int> second(1);
  Outcome<std::expected<void, Timeout>> cancelled;
  start(ctx, with_deadline(wait_for_either(first, second), 2ms), cancelled);
  run_all(ctx);
  ASSERT_TRUE(cancelled.value);
  EXPECT_FALSE(cancelled.value->has_value());

  Outcome<std::optional<int>> got;
  ctx.restart();
  start(ctx, second.receive(), got);
  asio::post(ctx, [second] { (void)second.try_send(4); });
  run_all(ctx);
  EXPECT_EQ(got.value, std::optional<std::optional<int>>(4));
}

// A consumer of two channels as the event hub is one (wait for either, then look at both) while
// producers on other threads fill both: every item arrives once, no wake is lost.
TEST(ChannelTest, AConsumerWaitingForEitherOfTwoChannelsLosesNoItem) {
  Runtime runtime(RuntimeOptions{.io_threads = 4});
  Channel<int> first(4);
  Channel<int> second(2);
  constexpr int kItems = 3000;
  auto consume = [](Channel<int> a, Channel<int> b) -> asio::awaitable<long long> {
    long long sum = 0;
    int closed = 0;
    for (;;) {
      bool took = false;
      for (Channel<int>* channel : {&a, &b}) {
        if (auto item = channel->try_receive()) {
          sum += *item;
          took = true;
        }
      }
      if (took) continue;
      closed = (a.is_closed() && a.size() == 0 ? 1 : 0) + (b.is_closed() && b.size() == 0 ? 1 : 0);
      if (closed == 2) co_return sum;
      co_await wait_for_either(a, b);
    }
  };
  const auto produce_into = [](Channel<int> channel, int from) {
    return std::thread([channel, from] {
      for (int i = from; i <= kItems; i += 2) {
        while (channel.try_send(i) == SendResult::Full) std::this_thread::yield();
        if (i % 128 < 2) std::this_thread::sleep_for(std::chrono::microseconds(30));
      }
      channel.close();
    });
  };
  std::thread odd = produce_into(first, 1);
  std::thread even = produce_into(second, 2);
  const long long sum = runtime.run_blocking(consume(first, second));
  odd.join();
  even.join();
  EXPECT_EQ(sum, static_cast<long long>(kItems) * (kItems + 1) / 2);
}

}  // namespace
}  // namespace trovalen::async
