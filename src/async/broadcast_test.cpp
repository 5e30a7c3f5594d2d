#include "async/broadcast.h"

#include "async/deadline.h"
#include "async/internal/test_support.h"
#include "async/runtime.h"

#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace trovalen::async {
namespace {

using testing::Outcome;
using testing::run_all;
using testing::start;

// Receives until the channel ends; returns each item with the count missed before it.
asio::awaitable<std::vector<std::pair<int, std::size_t>>> receive_all(Broadcast<int>::Receiver receiver) {
  std::vector<std::pair<int, std::size_t>> got;
  for (;;) {
    Received<int> received = co_await receiver.receive();
    if (!received.item) {
      break;
    }
    got.emplace_back(*received.item, received.missed);
  }
  co_return got;
}

using Got = std::vector<std::pair<int, std::size_t>>;

TEST(BroadcastTest, EveryReceiverGetsItemsSentAfterItSubscribed) {
  asio::io_context ctx;
  Broadcast<int> channel(8);
  auto early = channel.subscribe();
  ASSERT_TRUE(channel.send(1));
  auto late = channel.subscribe();
  ASSERT_TRUE(channel.send(2));

  Outcome<Got> got_early;
  Outcome<Got> got_late;
  start(ctx, receive_all(early), got_early);
  start(ctx, receive_all(late), got_late);
  asio::post(ctx, [&] {
    EXPECT_TRUE(channel.send(3));  // both are waiting by now
    channel.close();
    EXPECT_FALSE(channel.send(4));
  });
  run_all(ctx);
  EXPECT_EQ(got_early.value, (Got{{1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(got_late.value, (Got{{2, 0}, {3, 0}}));

  // A receiver made after the close ends at once.
  Outcome<Got> got_after;
  ctx.restart();
  start(ctx, receive_all(channel.subscribe()), got_after);
  run_all(ctx);
  EXPECT_EQ(got_after.value, Got{});
}

TEST(BroadcastTest, LaggingReceiverLearnsHowManyItMissedThenContinues) {
  asio::io_context ctx;
  Broadcast<int> channel(3);
  auto slow = channel.subscribe();
  auto fast = channel.subscribe();
  Outcome<Got> got_fast_part;
  ASSERT_TRUE(channel.send(1));
  ASSERT_TRUE(channel.send(2));
  start(
      ctx,
      [](Broadcast<int>::Receiver r) -> asio::awaitable<Got> {
        Got got;
        for (int i = 0; i < 2; ++i) {
          Received<int> received = co_await r.receive();
          got.emplace_back(*received.item, received.missed);
        }
        co_return got;
      }(fast),
      got_fast_part);
  run_all(ctx);
  EXPECT_EQ(got_fast_part.value, (Got{{1, 0}, {2, 0}}));

  for (int i = 3; i <= 7; ++i) {
    ASSERT_TRUE(channel.send(i));  // never waits, even with the slow receiver behind
  }
  channel.close();
  Outcome<Got> got_slow;
  Outcome<Got> got_fast;
  ctx.restart();
  start(ctx, receive_all(slow), got_slow);
  start(ctx, receive_all(fast), got_fast);
  run_all(ctx);
  // Kept: 5, 6, 7. The slow one lost 1 to 4, the fast one 3 and 4.
  EXPECT_EQ(got_slow.value, (Got{{5, 4}, {6, 0}, {7, 0}}));
  EXPECT_EQ(got_fast.value, (Got{{5, 2}, {6, 0}, {7, 0}}));
}

TEST(BroadcastTest, ReceiversOnSeveralThreadsAccountForEveryItem) {
  Runtime runtime(RuntimeOptions{.io_threads = 4});
  constexpr int kItems = 20000;
  Broadcast<int> channel(64);
  std::vector<Broadcast<int>::Receiver> receivers;
  for (int i = 0; i < 4; ++i) {
    receivers.push_back(channel.subscribe());
  }
  std::vector<std::future<Got>> results;
  for (auto& receiver : receivers) {
    results.push_back(asio::co_spawn(runtime.executor(), receive_all(receiver), asio::use_future));
  }
  std::thread sender([&] {
    for (int i = 1; i <= kItems; ++i) {
      channel.send(i);
    }
    channel.close();
  });
  sender.join();
  for (auto& result : results) {
    Got got = result.get();
    // Items come in order; what a receiver did not get, it was told it missed.
    int expected = 1;
    for (auto [item, missed] : got) {
      ASSERT_EQ(item, expected + static_cast<int>(missed));
      expected = item + 1;
    }
    EXPECT_EQ(expected, kItems + 1);
  }
}

// Waiting for an item without taking it: a wait that loses a race (and is cancelled) leaves the
// item for the next look, which takes it without waiting; a closed channel is ready with nothing.
TEST(BroadcastTest, ReadyTakesNothingAndTryReceiveTakesWhatCame) {
  asio::io_context ctx;
  Broadcast<int> channel(4);
  auto receiver = channel.subscribe();
  EXPECT_FALSE(receiver.try_receive().has_value()) << "nothing has come";

  Outcome<std::expected<void, Timeout>> lost;
  start(ctx, with_deadline(receiver.ready(), std::chrono::milliseconds(2)), lost);
  run_all(ctx);
  ASSERT_TRUE(lost.value);
  EXPECT_FALSE(lost.value->has_value()) << "the wait ran out";

  Outcome<void> woken;
  ctx.restart();
  start(ctx, receiver.ready(), woken);
  asio::post(ctx, [channel] { channel.send(7); });
  run_all(ctx);
  ASSERT_TRUE(woken.value);
  auto got = receiver.try_receive();
  ASSERT_TRUE(got && got->item);
  EXPECT_EQ(*got->item, 7) << "the wait took nothing";
  EXPECT_FALSE(receiver.try_receive().has_value());

  channel.close();
  Outcome<void> closed;
  ctx.restart();
  start(ctx, receiver.ready(), closed);
  run_all(ctx);
  ASSERT_TRUE(closed.value);
  auto after = receiver.try_receive();
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->item.has_value());
}

}  // namespace
}  // namespace trovalen::async
