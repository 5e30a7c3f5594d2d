// Items shown one at a time for a while each: the alerts of an alerts overlay and the viewer
// cards of the score, tap and identity overlays. One item is on screen for its own duration,
// the next waits a short gap after the end was noticed, and when too many wait the oldest waiting
// one is thrown away. Cards also remember, per viewer, when they last asked for one.
#pragma once

#include "base/saturating.h"
#include "overlay_live/text_hashes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace trovalen::overlay_live {

inline constexpr std::size_t kMaxWaitingAlerts = 30;
inline constexpr std::size_t kMaxWaitingCards = 10;
// The pause between two items when nothing else is set.
inline constexpr std::uint64_t kDefaultGapMs = 500;

// What one advance of a queue did; both may happen at once.
struct QueueStep {
  bool ended = false;  // the item on screen was over and left
  bool shown = false;  // a waiting item came on screen
  [[nodiscard]] bool changed() const { return ended || shown; }
  friend bool operator==(const QueueStep&, const QueueStep&) = default;
};

// A first-in first-out queue of items shown one at a time. The item is opaque to the queue.
template <class Item>
struct DisplayQueue {
  struct Waiting {
    Item item;
    std::uint64_t seq = 0;
    std::uint64_t duration_ms = 0;
    friend bool operator==(const Waiting&, const Waiting&) = default;
  };
  struct Shown {
    Item item;
    std::uint64_t seq = 0;
    std::uint64_t from_ms = 0;
    std::uint64_t until_ms = 0;  // from_ms + the item's duration, saturating
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  std::deque<Waiting> waiting;  // oldest first
  std::optional<Shown> current;
  std::uint64_t dropped = 0;          // waiting items thrown away because too many waited
  std::uint64_t count = 0;            // items ever pushed: the sequence number of the last one
  std::uint64_t next_allowed_ms = 0;  // nothing new is shown before this time
  std::uint64_t gap_ms = kDefaultGapMs;
  std::size_t max_waiting = kMaxWaitingAlerts;
  friend bool operator==(const DisplayQueue&, const DisplayQueue&) = default;
};

// Moves the queue on to `now_ms`: an item whose time is over leaves (the gap counted from now),
// and when nothing is shown and the gap has passed the oldest waiting item comes on screen.
template <class Item>
QueueStep advance_queue(DisplayQueue<Item>& queue, std::uint64_t now_ms) {
  QueueStep step;
  if (queue.current && now_ms >= queue.current->until_ms) {
    queue.current.reset();
    queue.next_allowed_ms = add_saturating(now_ms, queue.gap_ms);
    step.ended = true;
  }
  if (!queue.current && now_ms >= queue.next_allowed_ms && !queue.waiting.empty()) {
    auto next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    queue.current.emplace(std::move(next.item), next.seq, now_ms, add_saturating(now_ms, next.duration_ms));
    step.shown = true;
  }
  return step;
}

// Whether what is shown changed at `now_ms` (an item ended or a new one came up).
template <class Item>
bool tick(DisplayQueue<Item>& queue, std::uint64_t now_ms) {
  return advance_queue(queue, now_ms).changed();
}

struct Pushed {
  std::uint64_t seq = 0;
  QueueStep step;  // the final advance: an item pushed into an idle queue is shown at once
};

// Adds an item shown for `duration_ms`; the oldest waiting item is thrown away when the queue is
// full. The queue is advanced before and after.
template <class Item>
Pushed push(DisplayQueue<Item>& queue, Item item, std::uint64_t duration_ms, std::uint64_t now_ms) {
  advance_queue(queue, now_ms);
  queue.count = add_saturating(queue.count, 1);
  const std::uint64_t seq = queue.count;
  while (!queue.waiting.empty() && queue.waiting.size() >= queue.max_waiting) {
    queue.waiting.pop_front();
    queue.dropped = add_saturating(queue.dropped, 1);
  }
  queue.waiting.push_back({std::move(item), seq, duration_ms});
  return {seq, advance_queue(queue, now_ms)};
}

// When the queue next changes by itself: the end of the shown item, or, when nothing is shown and
// items wait, the end of the gap. None when the queue is idle.
template <class Item>
std::optional<std::uint64_t> next_due_ms(const DisplayQueue<Item>& queue) {
  if (queue.current) return queue.current->until_ms;
  if (!queue.waiting.empty()) return queue.next_allowed_ms;
  return std::nullopt;
}

// When everything queued will have been shown: the shown item's end (or, with none shown, the
// later of now and the next allowed start), then the gap and the duration of each waiting item,
// saturating. The same rule for alerts, cards and shows.
template <class Item>
std::uint64_t queue_end_ms(const DisplayQueue<Item>& queue, std::uint64_t now_ms) {
  std::uint64_t end = queue.current ? queue.current->until_ms : std::max(now_ms, queue.next_allowed_ms);
  for (const auto& waiting : queue.waiting)
    end = add_saturating(add_saturating(end, queue.gap_ms), waiting.duration_ms);
  return end;
}

// ---- Time windows per key -----------------------------------------------------------------------

// The time each key last passed, forgotten once a window old.
struct TimeWindowCache {
  explicit TimeWindowCache(std::uint64_t hash_seed, std::uint64_t window_ms = 0)
      : times(0, KeyedTextHash{hash_seed}), window_ms(window_ms) {}

  std::unordered_map<std::string, std::uint64_t, KeyedTextHash, std::equal_to<>> times;
  std::uint64_t window_ms = 0;
  std::uint64_t next_purge_ms = 0;  // 0: never purged yet
};

// Whether `key` may act at `now_ms`: yes (recording now for it) when it has not passed within the
// window; a window of 0 lets every key pass. Stale entries, and entries in the future after a
// clock change, are purged at most once a window.
[[nodiscard]] bool purge_event_cache(TimeWindowCache& cache, std::string_view key, std::uint64_t now_ms);

// ---- Viewer cards -------------------------------------------------------------------------------

// The timing settings of a card overlay (score, tap card, identity card), in seconds.
struct CardTiming {
  std::uint32_t duration_s = 0;
  std::uint32_t viewer_cooldown_s = 0;
  std::uint32_t global_cooldown_s = 0;
};

template <class Settings>
[[nodiscard]] CardTiming card_timing(const Settings& settings) {
  return {settings.duration_s, settings.viewer_cooldown_s, settings.global_cooldown_s};
}

// The pause between two cards: the global cooldown, or 500 ms when it is 0.
[[nodiscard]] std::uint64_t card_gap_ms(const CardTiming& timing);

// One card overlay's cards: at most 10 waiting, one per viewer per cooldown.
template <class Card>
struct CardQueue {
  DisplayQueue<Card> cards;
  TimeWindowCache viewer_cooldowns;
};

// An empty card queue with the gap and the viewer window of `timing`.
template <class Card>
CardQueue<Card> new_card_queue(const CardTiming& timing, std::uint64_t hash_seed) {
  CardQueue<Card> queue{{}, TimeWindowCache(hash_seed, std::uint64_t{timing.viewer_cooldown_s} * 1000)};
  queue.cards.max_waiting = kMaxWaitingCards;
  queue.cards.gap_ms = card_gap_ms(timing);
  return queue;
}

// Whether a card that just came on screen did so at this advance. Called before every read.
template <class Card>
bool advance_cards(CardQueue<Card>& queue, std::uint64_t now_ms) {
  return advance_queue(queue.cards, now_ms).shown;
}

// Queues a card without a viewer cooldown (launches, previews); answers its sequence number.
template <class Card>
std::uint64_t enqueue_card(CardQueue<Card>& queue, Card card, std::uint64_t duration_ms, std::uint64_t now_ms) {
  return push(queue.cards, std::move(card), duration_ms, now_ms).seq;
}

// A viewer's request for a card: refused (false) when the viewer had one within the viewer
// cooldown. The settings are taken afresh each time: a changed viewer cooldown forgets every
// viewer, a changed global cooldown changes the gap.
template <class Card>
bool request_card(CardQueue<Card>& queue, const CardTiming& timing, std::string_view viewer_id, Card card,
                  std::uint64_t now_ms) {
  const std::uint64_t window_ms = std::uint64_t{timing.viewer_cooldown_s} * 1000;
  if (window_ms != queue.viewer_cooldowns.window_ms) {
    queue.viewer_cooldowns.times.clear();
    queue.viewer_cooldowns.window_ms = window_ms;
    queue.viewer_cooldowns.next_purge_ms = 0;
  }
  queue.cards.gap_ms = card_gap_ms(timing);
  if (!purge_event_cache(queue.viewer_cooldowns, viewer_id, now_ms)) return false;
  enqueue_card(queue, std::move(card), std::uint64_t{timing.duration_s} * 1000, now_ms);
  return true;
}

}  // namespace trovalen::overlay_live
