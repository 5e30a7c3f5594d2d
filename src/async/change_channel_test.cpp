#include "async/change_channel.h"

#include "async/deadline.h"
#include "async/internal/test_support.h"
#include "async/runtime.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace trovalen::async {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;
using testing::run_all;
using testing::start;

TEST(ChangeChannelTest, SeveralSetsWakeOnceWithTheLatestValue) {
  asio::io_context ctx;
  ChangeChannel<std::string> channel("début");
  auto subscriber = channel.subscribe();
  EXPECT_EQ(subscriber.seen_version(), 0u);
  channel.set("un");
  channel.set("deux");
  channel.set("trois");
  Versioned<std::string> current = channel.get();
  EXPECT_EQ(current.value, "trois");
  EXPECT_EQ(current.version, 3u);

  Outcome<std::optional<std::string>> first;
  Outcome<std::expected<std::optional<std::string>, Timeout>> second;
  start(ctx, subscriber.changed(), first);
  run_all(ctx);
  ASSERT_TRUE(first.value.has_value());
  EXPECT_EQ(*first.value, std::optional<std::string>("trois"));
  EXPECT_EQ(subscriber.seen_version(), 3u);

  // Nothing new: the next wait does not end by itself.
  ctx.restart();
  start(ctx, with_deadline(subscriber.changed(), 2ms), second);
  run_all(ctx);
  ASSERT_TRUE(second.value.has_value());
  EXPECT_FALSE(second.value->has_value());
}

TEST(ChangeChannelTest, SetWakesEveryWaitingSubscriber) {
  asio::io_context ctx;
  ChangeChannel<int> channel;
  auto a = channel.subscribe();
  auto b = channel.subscribe();
  Outcome<std::optional<int>> got_a;
  Outcome<std::optional<int>> got_b;
  start(ctx, a.changed(), got_a);
  start(ctx, b.changed(), got_b);
  asio::post(ctx, [&] {
    EXPECT_FALSE(got_a.done);
    EXPECT_FALSE(got_b.done);
    channel.set(7);
  });
  run_all(ctx);
  EXPECT_EQ(got_a.value, std::optional<std::optional<int>>(7));
  EXPECT_EQ(got_b.value, std::optional<std::optional<int>>(7));

  // A subscriber made after a change starts with it seen.
  auto late = channel.subscribe();
  EXPECT_EQ(late.seen_version(), 1u);
}

TEST(ChangeChannelTest, CloseEndsSubscriptionsAfterTheLatestValue) {
  asio::io_context ctx;
  ChangeChannel<int> channel;
  auto waiting = channel.subscribe();
  auto behind = channel.subscribe();
  Outcome<std::optional<int>> woken;
  start(ctx, waiting.changed(), woken);
  asio::post(ctx, [&] { channel.close(); });
  run_all(ctx);
  ASSERT_TRUE(woken.value.has_value());
  EXPECT_FALSE(woken.value->has_value());

  ChangeChannel<int> other;
  auto reader = other.subscribe();
  other.set(4);
  other.close();
  Outcome<std::optional<int>> last;
  Outcome<std::optional<int>> ended;
  ctx.restart();
  start(ctx, reader.changed(), last);
  run_all(ctx);
  ctx.restart();
  start(ctx, reader.changed(), ended);
  run_all(ctx);
  EXPECT_EQ(last.value, std::optional<std::optional<int>>(4));
  ASSERT_TRUE(ended.value.has_value());
  EXPECT_FALSE(ended.value->has_value());
  (void)behind;
}

TEST(ChangeChannelTest, ReaderOnAnotherThreadEndsAtTheLastValue) {
  // A busy reader may skip values but always ends having seen the last one.
  Runtime runtime(RuntimeOptions{.io_threads = 2});
  ChangeChannel<int> channel;
  auto subscriber = channel.subscribe();
  std::thread writer([&] {
    for (int i = 1; i <= 5000; ++i) {
      channel.set(i);
    }
    channel.close();
  });
  int last = runtime.run_blocking([](ChangeChannel<int>::Subscriber s) -> asio::awaitable<int> {
    int seen = 0;
    while (std::optional<int> value = co_await s.changed()) {
      EXPECT_GT(*value, seen);
      seen = *value;
    }
    co_return seen;
  }(subscriber));
  writer.join();
  EXPECT_EQ(last, 5000);
}

TEST(ChangeSignalTest, NotificationsCoalesceAndCloseEnds) {
  asio::io_context ctx;
  ChangeSignal signal;
  auto subscriber = signal.subscribe();
  signal.notify();
  signal.notify();
  EXPECT_EQ(signal.version(), 2u);
  Outcome<bool> first;
  Outcome<std::expected<bool, Timeout>> second;
  start(ctx, subscriber.changed(), first);
  run_all(ctx);
  ctx.restart();
  start(ctx, with_deadline(subscriber.changed(), 2ms), second);
  run_all(ctx);
  EXPECT_EQ(first.value, std::optional<bool>(true));
  ASSERT_TRUE(second.value.has_value());
  EXPECT_FALSE(second.value->has_value());

  Outcome<bool> closed;
  ctx.restart();
  start(ctx, subscriber.changed(), closed);
  asio::post(ctx, [&] { signal.close(); });
  run_all(ctx);
  EXPECT_EQ(closed.value, std::optional<bool>(false));
}

}  // namespace
}  // namespace trovalen::async
