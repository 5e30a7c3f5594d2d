// A play queue: the waiting line between what asks for something to be shown (a live event that
// fires a screen's media, a gift animation) and the one player task that shows the entries one at
// a time, paced, on the overlay pages. Entries wait while no page follows the queue and are taken
// only while one does, in their order; the line is bounded, and an entry that waited too long is
// dropped when its turn comes rather than shown late. The queue also remembers what its player
// started last and until when. It lives in memory only.
#pragma once

#include "async/cancellation_token.h"
#include "async/channel.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace trovalen::play_queue {

namespace asio = boost::asio;
using TimePoint = std::chrono::steady_clock::time_point;

// The monotonic time that players count in, and their sleeps; tests move their own by hand.
class PlayClock {
 public:
  virtual ~PlayClock() = default;
  [[nodiscard]] virtual TimePoint now() const = 0;
  // Sleeps for `duration`: true once it passed, false when `token` fired first.
  virtual asio::awaitable<bool> sleep_for(async::CancellationToken token, std::chrono::milliseconds duration) const = 0;
};

// The steady clock with an Asio timer.
[[nodiscard]] std::shared_ptr<const PlayClock> steady_play_clock();

struct QueueOptions {
  std::size_t limit = 100'000;                         // the most entries that wait
  std::chrono::milliseconds max_wait{10 * 60 * 1000};  // older when their turn comes: dropped
  std::chrono::milliseconds warning_interval{10'000};  // at most one "full" warning this often
  std::shared_ptr<const PlayClock> clock;              // none: the steady clock
};

// The counters of a queue.
struct QueueCounts {
  std::size_t pending = 0;    // entries waiting
  std::uint64_t dropped = 0;  // entries refused (queue full) or dropped (waited too long), ever
  std::size_t pages = 0;      // pages following the queue now
  friend bool operator==(const QueueCounts&, const QueueCounts&) = default;
};

// A waiting entry: its id in the queue (1, 2, ... in push order, never reused) and its item.
template <class Item>
struct QueuedEntry {
  std::uint64_t id = 0;
  Item item;
};

namespace internal {

// What does not depend on the items: the name, the options, the wake-up and the warnings.
class QueueCore {
 public:
  QueueCore(std::string name, QueueOptions options);

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const QueueOptions& options() const { return options_; }
  [[nodiscard]] const PlayClock& clock() const { return *options_.clock; }
  [[nodiscard]] const async::CancellationToken& closing() const { return closing_; }

  // Wakes the player once (a signal given while it is busy is kept for its next wait).
  void wake() const;
  // Waits for a wake-up or the close, whichever comes first.
  asio::awaitable<void> wait_for_wake() const;
  void close_wake() const;

  // The "full" warning, at most once per interval; `now` is the queue clock's.
  void warn_full(TimePoint now, std::size_t waiting, std::uint64_t dropped, std::optional<TimePoint>& last) const;
  // The warning for entries that waited too long.
  void warn_expired(TimePoint now, std::size_t count, std::uint64_t dropped, std::optional<TimePoint>& last) const;

 private:
  std::string name_;
  QueueOptions options_;
  async::Channel<std::monostate> wake_{1};
  async::CancellationToken closing_;
};

}  // namespace internal

// One queue of `Item`s whose player records `Current` as what it shows. Shared by its owner, its
// player and whoever works on it; thread-safe, one consumer (`next`).
template <class Item, class Current>
class PlayQueue {
 public:
  PlayQueue(std::string name, QueueOptions options) : core_(std::move(name), std::move(options)) {
    limit_ = core_.options().limit;
  }

  [[nodiscard]] const std::string& name() const { return core_.name(); }
  [[nodiscard]] const PlayClock& clock() const { return core_.clock(); }
  // Fired when the queue closes: the player's sleeps end with it.
  [[nodiscard]] const async::CancellationToken& closing() const { return core_.closing(); }

  // Appends the item, or drops it (counted, warned) when the queue is full or closed. Never waits
  // for anything but the queue's mutex.
  bool push(Item item) {
    const TimePoint now = core_.clock().now();
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      if (entries_.size() >= limit_) {
        ++dropped_;
        core_.warn_full(now, entries_.size(), dropped_, last_full_warning_);
        return false;
      }
      entries_.push_back(Waiting{++next_id_, now, std::move(item)});
    }
    core_.wake();
    return true;
  }

  // The player's wait for its next entry: the oldest waiting one once a page follows the queue
  // (those that waited past the limit are dropped on the way); none once the queue is closed.
  asio::awaitable<std::optional<QueuedEntry<Item>>> next() {
    for (;;) {
      if (std::optional<QueuedEntry<Item>> taken = take()) co_return taken;
      if (closed()) co_return std::nullopt;
      co_await core_.wait_for_wake();
    }
  }

  // What the player just started, shown for `duration` from now; `entry_id`: the id of the entry
  // it came from (0 for a play of no entry), so that a view knows it as the entry that waited.
  void set_current(Current play, std::chrono::milliseconds duration, std::uint64_t entry_id = 0) {
    const TimePoint ends_at = core_.clock().now() + duration;
    std::lock_guard lock(mutex_);
    current_ = Playing{entry_id, std::move(play), ends_at};
  }

  // What plays now, with the id of the entry it came from: the last play started, while its time
  // runs.
  [[nodiscard]] std::optional<QueuedEntry<Current>> current_entry() const {
    const TimePoint now = core_.clock().now();
    std::lock_guard lock(mutex_);
    if (!current_ || now >= current_->ends_at) return std::nullopt;
    return QueuedEntry<Current>{current_->entry_id, current_->play};
  }
  [[nodiscard]] std::optional<Current> current_play() const {
    std::optional<QueuedEntry<Current>> entry = current_entry();
    if (!entry) return std::nullopt;
    return std::move(entry->item);
  }

  // Forgets what plays now (the page was emptied).
  void clear_current() {
    std::lock_guard lock(mutex_);
    current_.reset();
  }

  // Removes every waiting entry; how many there were. The counters and the current play stay.
  std::size_t clear() {
    std::lock_guard lock(mutex_);
    return std::exchange(entries_, {}).size();
  }

  // Removes the waiting entry `id`; whether one went.
  bool remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const std::size_t before = entries_.size();
    std::erase_if(entries_, [id](const Waiting& entry) { return entry.id == id; });
    return entries_.size() != before;
  }

  // Copies of the first `count` waiting entries, oldest first.
  [[nodiscard]] std::vector<QueuedEntry<Item>> front(std::size_t count) const {
    std::lock_guard lock(mutex_);
    std::vector<QueuedEntry<Item>> out;
    out.reserve(std::min(count, entries_.size()));
    for (const Waiting& entry : entries_) {
      if (out.size() == count) break;
      out.push_back(QueuedEntry<Item>{entry.id, entry.item});
    }
    return out;
  }

  [[nodiscard]] QueueCounts counts() const {
    std::lock_guard lock(mutex_);
    return QueueCounts{entries_.size(), dropped_, pages_};
  }

  // A page starts following the queue: the player may take entries (it is woken at once).
  void attach_page() {
    {
      std::lock_guard lock(mutex_);
      ++pages_;
    }
    core_.wake();
  }
  // A page stops following it (never below 0).
  void detach_page() {
    std::lock_guard lock(mutex_);
    if (pages_ > 0) --pages_;
  }

  // The most entries that wait from now on (at least 1).
  void set_limit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    limit_ = std::max<std::size_t>(limit, 1);
  }

  // No more pushes; the waiting entries go, the player's wait and sleeps end.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      entries_.clear();
    }
    core_.close_wake();
  }
  [[nodiscard]] bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  struct Waiting {
    std::uint64_t id = 0;
    TimePoint queued_at;
    Item item;
  };
  struct Playing {
    std::uint64_t entry_id = 0;
    Current play;
    TimePoint ends_at;
  };

  std::optional<QueuedEntry<Item>> take() {
    const TimePoint now = core_.clock().now();
    std::lock_guard lock(mutex_);
    if (closed_ || pages_ == 0) return std::nullopt;
    std::size_t expired = 0;
    while (!entries_.empty() && now - entries_.front().queued_at >= core_.options().max_wait) {
      entries_.pop_front();
      ++expired;
    }
    if (expired > 0) {
      dropped_ += expired;
      core_.warn_expired(now, expired, dropped_, last_expired_warning_);
    }
    if (entries_.empty()) return std::nullopt;
    Waiting entry = std::move(entries_.front());
    entries_.pop_front();
    return QueuedEntry<Item>{entry.id, std::move(entry.item)};
  }

  internal::QueueCore core_;
  mutable std::mutex mutex_;
  std::deque<Waiting> entries_;
  std::optional<Playing> current_;
  std::uint64_t next_id_ = 0;
  std::size_t limit_ = 0;
  std::uint64_t dropped_ = 0;
  std::size_t pages_ = 0;
  bool closed_ = false;
  std::optional<TimePoint> last_full_warning_;
  std::optional<TimePoint> last_expired_warning_;
};

}  // namespace trovalen::play_queue
