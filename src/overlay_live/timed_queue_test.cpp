#include "overlay_live/timed_queue.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::overlay_live {
namespace {

using TextQueue = DisplayQueue<std::string>;

// One step of a scripted queue: a push (with a duration) or a tick, and what must follow.
struct TqStep {
  std::uint64_t at_ms = 0;
  std::optional<std::uint64_t> push_ms;  // none: a tick
  bool changed = false;
  std::uint64_t shown_seq = 0;  // 0: nothing shown
  std::size_t waiting = 0;
};

void tq_run(TextQueue& queue, const std::vector<TqStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& step = steps[i];
    SCOPED_TRACE(::testing::Message() << "step " << i << " at " << step.at_ms);
    const bool changed = step.push_ms ? push(queue, "x" + std::to_string(i), *step.push_ms, step.at_ms).step.changed()
                                      : tick(queue, step.at_ms);
    EXPECT_EQ(changed, step.changed);
    EXPECT_EQ(queue.current ? queue.current->seq : 0, step.shown_seq);
    EXPECT_EQ(queue.waiting.size(), step.waiting);
  }
}

TEST(DisplayQueue, ShowsOneItemAtATimeWithTheGapCountedFromTheNoticedEnd) {
  TextQueue queue;
  tq_run(queue, {
                    {0, 5000, true, 1, 0},      // an idle queue shows a pushed item at once
                    {1000, 3000, false, 1, 1},  // the second waits
                    {4999, {}, false, 1, 1},
                    {5000, {}, true, 0, 1},  // the first ends; the gap starts now
                    {5499, {}, false, 0, 1},
                    {5500, {}, true, 2, 0},  // shown after 5,000 + 500
                    {8499, {}, false, 2, 0},
                    {9000, {}, true, 0, 0},  // ended late: the gap counts from 9,000
                    {9100, 1000, false, 0, 1},
                    {9499, {}, false, 0, 1},
                    {9500, {}, true, 3, 0},
                    {20000, {}, true, 0, 0},
                    {30000, {}, false, 0, 0},  // idle: nothing changes
                });
  EXPECT_EQ(queue.count, 3u);
  EXPECT_EQ(queue.dropped, 0u);
  EXPECT_EQ(queue.next_allowed_ms, 20500u);
}

TEST(DisplayQueue, FirstItemRunsFromNowToNowPlusItsDuration) {
  TextQueue queue;
  const auto pushed = push(queue, std::string("a"), 5000, 1234);
  EXPECT_EQ(pushed.seq, 1u);
  EXPECT_EQ(pushed.step, (QueueStep{false, true}));
  ASSERT_TRUE(queue.current);
  EXPECT_EQ(queue.current->item, "a");
  EXPECT_EQ(queue.current->from_ms, 1234u);
  EXPECT_EQ(queue.current->until_ms, 6234u);
}

TEST(DisplayQueue, EndAndNextStartInOneAdvanceWithoutGap) {
  TextQueue queue;
  queue.gap_ms = 0;
  push(queue, std::string("a"), 1000, 0);
  push(queue, std::string("b"), 1000, 0);
  EXPECT_EQ(advance_queue(queue, 1000), (QueueStep{true, true}));
  EXPECT_EQ(queue.current->item, "b");
}

TEST(DisplayQueue, FullQueueDropsTheOldestWaitingNeverTheShownOne) {
  struct Case {
    std::size_t max_waiting;
  };
  for (const Case c : {Case{kMaxWaitingAlerts}, Case{kMaxWaitingCards}}) {
    SCOPED_TRACE(c.max_waiting);
    TextQueue queue;
    queue.max_waiting = c.max_waiting;
    for (std::size_t i = 0; i <= c.max_waiting; ++i) push(queue, "i" + std::to_string(i), 10'000, 0);
    ASSERT_EQ(queue.waiting.size(), c.max_waiting);
    EXPECT_EQ(queue.dropped, 0u);
    const auto pushed = push(queue, std::string("late"), 10'000, 1);
    EXPECT_FALSE(pushed.step.changed());
    EXPECT_EQ(pushed.seq, c.max_waiting + 2);
    EXPECT_EQ(queue.dropped, 1u);
    EXPECT_EQ(queue.waiting.size(), c.max_waiting);
    EXPECT_EQ(queue.current->seq, 1u);
    EXPECT_EQ(queue.waiting.front().seq, 3u);  // the second pushed, the oldest waiting, is gone
    EXPECT_EQ(queue.waiting.back().item, "late");
  }
}

TEST(DisplayQueue, TimesSaturateInsteadOfWrapping) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  TextQueue queue;
  queue.gap_ms = kMax;
  push(queue, std::string("a"), kMax, 10);
  EXPECT_EQ(queue.current->until_ms, kMax);
  EXPECT_TRUE(tick(queue, kMax));
  EXPECT_EQ(queue.next_allowed_ms, kMax);
}

TEST(DisplayQueue, NextDueIsTheShownEndOrTheGapEndOrNothing) {
  TextQueue queue;
  EXPECT_EQ(next_due_ms(queue), std::nullopt);
  push(queue, std::string("a"), 2000, 0);
  push(queue, std::string("b"), 2000, 0);
  EXPECT_EQ(next_due_ms(queue), 2000u);
  tick(queue, 2100);
  EXPECT_EQ(next_due_ms(queue), 2600u);
  tick(queue, 2600);
  EXPECT_EQ(next_due_ms(queue), 4600u);
  tick(queue, 4600);
  EXPECT_EQ(next_due_ms(queue), std::nullopt);
}

// A queue showing until `shown_until_ms` (none: nothing shown), next start `next_ms`, waiting items of
// `waiting_ms` with a 500 ms gap.
TextQueue tq_queue_at(std::optional<std::uint64_t> shown_until_ms, std::uint64_t next_ms,
                      const std::vector<std::uint64_t>& waiting_ms) {
  TextQueue queue;
  if (shown_until_ms) queue.current = TextQueue::Shown{"shown", 1, 0, *shown_until_ms};
  queue.next_allowed_ms = next_ms;
  std::uint64_t seq = 1;
  for (const auto duration : waiting_ms) queue.waiting.push_back({"waiting", ++seq, duration});
  return queue;
}

TEST(QueueEndMs, ShownEndThenGapAndDurations) {
  EXPECT_EQ(queue_end_ms(tq_queue_at(5000, 0, {1000, 2000}), 100), 9000U);
  EXPECT_EQ(queue_end_ms(tq_queue_at(std::nullopt, 3000, {1000}), 100), 4500U);
  EXPECT_EQ(queue_end_ms(tq_queue_at(std::nullopt, 3000, {}), 8000), 8000U);
  EXPECT_EQ(queue_end_ms(tq_queue_at(std::numeric_limits<std::uint64_t>::max() - 1, 0, {1}), 0),
            std::numeric_limits<std::uint64_t>::max());
}

TEST(TimeWindowCache, PassesOncePerWindowAndPurgesStaleAndFutureEntries) {
  struct Case {
    const char* key;
    std::uint64_t at_ms;
    bool passes;
  };
  TimeWindowCache cache(7, 1000);
  const Case cases[] = {
      {"a", 5000, true},  {"a", 5999, false}, {"b", 5999, true}, {"a", 6000, true},
      {"a", 6500, false}, {"b", 6998, false}, {"b", 6999, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key << " at " << c.at_ms);
    EXPECT_EQ(purge_event_cache(cache, c.key, c.at_ms), c.passes);
  }
  // Much later both are a window old: the purge empties the table before recording "c".
  EXPECT_TRUE(purge_event_cache(cache, "c", 100'000));
  EXPECT_EQ(cache.times.size(), 1u);
  EXPECT_EQ(cache.next_purge_ms, 101'000u);
}

TEST(TimeWindowCache, ClockGoingBackLetsTheKeyPassAndPurgesAtOnce) {
  TimeWindowCache cache(7, 1000);
  EXPECT_TRUE(purge_event_cache(cache, "a", 50'000));
  // The entry now lies in the future and the next purge more than a window ahead.
  EXPECT_TRUE(purge_event_cache(cache, "b", 10'000));
  EXPECT_EQ(cache.times.count("a"), 0u);
  EXPECT_EQ(cache.next_purge_ms, 11'000u);
  EXPECT_TRUE(purge_event_cache(cache, "a", 10'001));
  EXPECT_FALSE(purge_event_cache(cache, "a", 10'002));
}

TEST(TimeWindowCache, WindowZeroLetsEveryKeyPass) {
  TimeWindowCache cache(7, 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(purge_event_cache(cache, "a", 100));
}

struct TqCard {
  std::string viewer;
};

TEST(CardQueue, GlobalCooldownSetsTheGapBetweenCards) {
  struct Case {
    std::uint32_t global_cooldown_s;
    std::uint64_t first_end_noticed_ms;
    std::uint64_t second_shown_ms;
  };
  const Case cases[] = {
      {0, 8000, 8500},   // no cooldown: 500 ms after the end was noticed
      {0, 9000, 9500},   // noticed late: the gap counts from then
      {5, 8000, 13000},  // 8 s on screen + 5 s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.global_cooldown_s);
    const CardTiming timing{8, 30, c.global_cooldown_s};
    auto queue = new_card_queue<TqCard>(timing, 1);
    EXPECT_TRUE(request_card(queue, timing, "v1", {"v1"}, 0));
    EXPECT_TRUE(request_card(queue, timing, "v2", {"v2"}, 1000));
    EXPECT_FALSE(advance_cards(queue, c.first_end_noticed_ms));
    EXPECT_FALSE(queue.cards.current);
    EXPECT_FALSE(advance_cards(queue, c.second_shown_ms - 1));
    EXPECT_TRUE(advance_cards(queue, c.second_shown_ms));
    EXPECT_EQ(queue.cards.current->item.viewer, "v2");
    EXPECT_EQ(queue.cards.current->until_ms, c.second_shown_ms + 8000);
  }
}

TEST(CardQueue, ViewerCooldownAndItsChange) {
  struct Request {
    std::uint32_t viewer_cooldown_s;
    const char* viewer;
    std::uint64_t at_ms;
    bool queued;
  };
  struct Case {
    const char* name;
    std::vector<Request> requests;
  };
  const Case cases[] = {
      {"twice within the cooldown gives one card",
       {{30, "a", 0, true}, {30, "a", 29'999, false}, {30, "b", 100, true}}},
      {"after the cooldown the viewer asks again", {{30, "a", 0, true}, {30, "a", 30'000, true}}},
      {"a changed cooldown lets every viewer ask again at once",
       {{30, "a", 0, true}, {30, "b", 0, true}, {20, "a", 10, true}, {20, "b", 10, true}, {20, "a", 20, false}}},
      {"a cooldown of 0 lets every request pass", {{0, "a", 0, true}, {0, "a", 0, true}, {0, "a", 1, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto queue = new_card_queue<TqCard>({10, c.requests.front().viewer_cooldown_s, 3}, 99);
    std::uint64_t queued = 0;
    for (const auto& r : c.requests) {
      const bool accepted = request_card(queue, {10, r.viewer_cooldown_s, 3}, r.viewer, {r.viewer}, r.at_ms);
      EXPECT_EQ(accepted, r.queued) << r.viewer << " at " << r.at_ms;
      if (accepted) ++queued;
    }
    EXPECT_EQ(queue.cards.count, queued);
  }
}

TEST(CardQueue, EleventhWaitingCardDropsTheOldestAndSequencesGoOn) {
  const CardTiming timing{10, 0, 0};
  auto queue = new_card_queue<TqCard>(timing, 5);
  EXPECT_EQ(enqueue_card(queue, TqCard{"shown"}, 10'000, 0), 1u);
  for (int i = 0; i < 10; ++i) enqueue_card(queue, TqCard{"w" + std::to_string(i)}, 10'000, 1);
  ASSERT_EQ(queue.cards.waiting.size(), 10u);
  EXPECT_TRUE(request_card(queue, timing, "late", {"late"}, 2));
  EXPECT_EQ(queue.cards.dropped, 1u);
  EXPECT_EQ(queue.cards.waiting.size(), 10u);
  EXPECT_EQ(queue.cards.waiting.front().item.viewer, "w1");
  EXPECT_EQ(queue.cards.waiting.back().seq, 12u);
  EXPECT_EQ(queue.cards.current->item.viewer, "shown");
}

}  // namespace
}  // namespace trovalen::overlay_live
