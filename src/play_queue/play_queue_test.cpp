#include "play_queue/play_queue.h"

#include "async/runtime.h"
#include "fakes/log_capture.h"
#include "fakes/wait_until.h"
#include "play_queue/manual_play_clock_for_test.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace trovalen::play_queue {
namespace {

using namespace std::chrono_literals;
using testing::ManualPlayClock;
using trovalen::testing::wait_until;
using Queue = PlayQueue<std::string, std::string>;

struct QueueFixture {
  explicit QueueFixture(std::size_t limit = 100'000) {
    QueueOptions options;
    options.limit = limit;
    options.clock = clock;
    queue = std::make_shared<Queue>("écran 0a1b2c3d", options);
  }
  std::shared_ptr<ManualPlayClock> clock = std::make_shared<ManualPlayClock>();
  std::shared_ptr<Queue> queue;
};

// Takes the queue's entries as its player would, noting each, on an io_context the test runs by
// hand (`poll` runs what is ready, so "nothing taken" is seen without waiting).
struct Taker {
  Taker(boost::asio::io_context& io, std::shared_ptr<Queue> queue) {
    boost::asio::co_spawn(
        io,
        [](std::shared_ptr<Queue> q, std::shared_ptr<State> state) -> boost::asio::awaitable<void> {
          for (;;) {
            auto entry = co_await q->next();
            std::lock_guard lock(state->mutex);
            if (!entry) {
              state->ended = true;
              co_return;
            }
            state->taken.push_back(std::to_string(entry->id) + ":" + entry->item);
          }
        }(std::move(queue), state),
        boost::asio::detached);
  }
  std::vector<std::string> taken() const {
    std::lock_guard lock(state->mutex);
    return state->taken;
  }
  bool ended() const {
    std::lock_guard lock(state->mutex);
    return state->ended;
  }
  struct State {
    std::mutex mutex;
    std::vector<std::string> taken;
    bool ended = false;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
};

TEST(PlayQueuePush, TheLimitHoldsTheLastEntryAndDropsTheNextOneWithAWarning) {
  trovalen::testing::LogCapture logs;
  QueueFixture f(3);
  EXPECT_TRUE(f.queue->push("a"));
  EXPECT_TRUE(f.queue->push("b"));
  EXPECT_TRUE(f.queue->push("c")) << "limit - 1 entries waiting: accepted";
  EXPECT_FALSE(f.queue->push("d"));
  EXPECT_EQ(f.queue->counts(), (QueueCounts{3, 1, 0}));
  EXPECT_EQ(
      logs.find(spdlog::level::warn,
                "file d'attente « écran 0a1b2c3d » pleine (3 en attente) : une animation est ignorée (1 au total)")
          .size(),
      1u);
  // A flood warns once per interval, with the count so far.
  for (int i = 0; i < 50; ++i) (void)f.queue->push("x");
  EXPECT_EQ(logs.find(spdlog::level::warn, "pleine").size(), 1u);
  f.clock->advance(10s);
  (void)f.queue->push("y");
  EXPECT_EQ(logs.find(spdlog::level::warn, "(52 au total)").size(), 1u);
}

TEST(PlayQueuePush, IdsGoOnAfterAClearAndARemoval) {
  QueueFixture f;
  for (const char* item : {"1", "2", "3", "4", "5"}) (void)f.queue->push(item);
  EXPECT_TRUE(f.queue->remove(3));
  EXPECT_FALSE(f.queue->remove(3));
  EXPECT_FALSE(f.queue->remove(0));
  const auto front = f.queue->front(2);
  ASSERT_EQ(front.size(), 2u);
  EXPECT_EQ(front[1].id, 2u);
  EXPECT_EQ(f.queue->clear(), 4u);
  EXPECT_EQ(f.queue->clear(), 0u);
  (void)f.queue->push("6");
  EXPECT_EQ(f.queue->front(10).at(0).id, 6u);
  EXPECT_EQ(f.queue->counts().dropped, 0u) << "a clear is no drop";
}

TEST(PlayQueueNext, NothingIsTakenUntilAPageFollowsAndThenInOrder) {
  boost::asio::io_context io;
  QueueFixture f;
  Taker taker(io, f.queue);
  (void)f.queue->push("a");
  (void)f.queue->push("b");
  io.poll();
  EXPECT_TRUE(taker.taken().empty()) << "pages 0: the entries wait";
  EXPECT_EQ(f.queue->counts().pending, 2u);
  f.queue->attach_page();
  io.poll();
  EXPECT_EQ(taker.taken(), (std::vector<std::string>{"1:a", "2:b"}));
  f.queue->detach_page();
  f.queue->detach_page();
  EXPECT_EQ(f.queue->counts().pages, 0u) << "never below 0";
  (void)f.queue->push("c");
  io.poll();
  EXPECT_EQ(taker.taken().size(), 2u) << "the last page gone, nothing more is taken";
  f.queue->close();
  io.poll();
  EXPECT_TRUE(taker.ended()) << "a closed queue ends its player's wait";
  EXPECT_FALSE(f.queue->push("d"));
}

TEST(PlayQueueNext, RegressionEntriesOlderThanTenMinutesAreDroppedWhenTheirTurnComes) {
  boost::asio::io_context io;
  QueueFixture f;
  Taker taker(io, f.queue);
  (void)f.queue->push("old");
  f.clock->advance(5min);
  (void)f.queue->push("recent");
  f.clock->advance(5min);
  f.queue->attach_page();
  io.poll();
  EXPECT_EQ(taker.taken(), std::vector<std::string>{"2:recent"});
  EXPECT_EQ(f.queue->counts().dropped, 1u) << "counted with the refused pushes";
}

TEST(PlayQueueCurrent, ThePlayStartedLastIsReportedUntilItEnds) {
  QueueFixture f;
  EXPECT_FALSE(f.queue->current_play());
  f.queue->set_current("a", 5500ms);
  f.clock->advance(5499ms);
  EXPECT_EQ(f.queue->current_play(), "a");
  f.clock->advance(1ms);
  EXPECT_FALSE(f.queue->current_play());
  f.queue->set_current("b", 100ms);
  EXPECT_EQ(f.queue->current_play(), "b");
  EXPECT_EQ(f.queue->current_entry()->id, 0u) << "a play of no entry";
  f.queue->set_current("c", 100ms, 7);
  ASSERT_TRUE(f.queue->current_entry());
  EXPECT_EQ(f.queue->current_entry()->id, 7u) << "the id of the entry it came from";
  EXPECT_EQ(f.queue->current_entry()->item, "c");
}

TEST(PlayQueueClose, ClosingEndsTheSleepsOfItsPlayer) {
  async::Runtime runtime;
  QueueFixture f;
  std::atomic<int> outcome{-1};
  runtime.spawn([](std::shared_ptr<Queue> q, std::atomic<int>& out) -> boost::asio::awaitable<void> {
    out = co_await q->clock().sleep_for(q->closing(), 60s) ? 1 : 0;
  }(f.queue, outcome));
  ASSERT_TRUE(wait_until([&] { return !f.clock->sleeping().empty(); }));
  f.queue->close();
  ASSERT_TRUE(wait_until([&] { return outcome != -1; }));
  EXPECT_EQ(outcome, 0);
}

}  // namespace
}  // namespace trovalen::play_queue
