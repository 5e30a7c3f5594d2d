// A channel whose every receiver gets every item. Sending never waits: the channel keeps the
// last `capacity` items, and a receiver that falls further behind loses the oldest ones and is
// told how many it missed.
#pragma once

#include "async/internal/wait_queue.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace trovalen::async {

namespace asio = boost::asio;

// One receive: the next item (nothing once the channel is closed and this receiver has every
// kept item), and how many items this receiver lost just before it by lagging behind.
template <class T>
struct Received {
  std::optional<T> item;
  std::size_t missed = 0;
};

// A multi-consumer broadcast channel; copies are handles of the same channel. Thread-safe.
template <class T>
class Broadcast {
  struct State;

 public:
  // Keeps at most `capacity` items (at least 1) for receivers that lag.
  explicit Broadcast(std::size_t capacity) : state_(std::make_shared<State>(std::max<std::size_t>(capacity, 1))) {}

  // Hands `item` to every receiver without waiting, dropping the oldest kept item when full;
  // false (the item dropped) when the channel is closed.
  bool send(T item) const {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) {
      return false;
    }
    if (state_->items.size() == state_->capacity) {
      state_->items.pop_front();
      ++state_->first_sequence;
    }
    state_->items.push_back(std::move(item));
    state_->waiters.wake_all();
    return true;
  }

  // Refuses further items; receivers still get the items kept before the close.
  void close() const {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->waiters.wake_all();
  }

  // One reader with its own position.
  class Receiver {
   public:
    // The next item for this receiver, waiting for one. Cancellable: a cancelled receive
    // throws and moves the position by nothing.
    asio::awaitable<Received<T>> receive() { return receive_next(cursor_); }

    // The next item without waiting (as receive() gives it); nothing while none has come and
    // the channel is open.
    std::optional<Received<T>> try_receive() { return try_take(*cursor_); }

    // Waits until receive() would answer at once, taking nothing: a wait that loses a race to
    // another operation, and is cancelled, loses no item (a receive that lost it might already
    // have moved the position). Cancellable.
    asio::awaitable<void> ready() { return wait_ready(cursor_); }

   private:
    friend class Broadcast;
    struct Cursor {
      std::shared_ptr<State> channel;
      std::uint64_t next = 0;  // sequence number of the next item; guarded by the channel's mutex
    };
    explicit Receiver(std::shared_ptr<Cursor> cursor) : cursor_(std::move(cursor)) {}

    std::shared_ptr<Cursor> cursor_;
  };

  // A receiver that gets the items sent from now on.
  Receiver subscribe() const {
    auto cursor = std::make_shared<typename Receiver::Cursor>();
    cursor->channel = state_;
    std::lock_guard lock(state_->mutex);
    cursor->next = state_->first_sequence + state_->items.size();
    return Receiver(std::move(cursor));
  }

 private:
  struct State {
    explicit State(std::size_t capacity_items) : capacity(capacity_items) {}
    std::mutex mutex;
    std::deque<T> items;
    std::uint64_t first_sequence = 0;  // sequence number of items.front()
    const std::size_t capacity;
    bool closed = false;
    internal::WaitQueue waiters;
  };

  // Under the channel's lock: the receiver's next item, or the empty answer of a closed channel
  // it has every item of; nothing while it waits for one.
  static std::optional<Received<T>> take_locked(State& state, typename Receiver::Cursor& cursor) {
    const std::uint64_t end = state.first_sequence + state.items.size();
    if (cursor.next < end) {
      Received<T> received;
      if (cursor.next < state.first_sequence) {
        received.missed = static_cast<std::size_t>(state.first_sequence - cursor.next);
        cursor.next = state.first_sequence;
      }
      received.item.emplace(state.items[static_cast<std::size_t>(cursor.next - state.first_sequence)]);
      ++cursor.next;
      return received;
    }
    if (state.closed) return Received<T>{};
    return std::nullopt;
  }

  static std::optional<Received<T>> try_take(typename Receiver::Cursor& cursor) {
    State& state = *cursor.channel;
    std::lock_guard lock(state.mutex);
    return take_locked(state, cursor);
  }

  static asio::awaitable<Received<T>> receive_next(std::shared_ptr<typename Receiver::Cursor> cursor) {
    auto executor = co_await asio::this_coro::executor;
    State& state = *cursor->channel;
    for (;;) {
      std::shared_ptr<internal::Waiter> waiter;
      std::optional<Received<T>> received;
      {
        std::lock_guard lock(state.mutex);
        received = take_locked(state, *cursor);
        if (!received) waiter = state.waiters.enlist(executor);
      }
      if (received) {
        co_return std::move(*received);
      }
      co_await state.waiters.wait(std::move(waiter));
    }
  }

  static asio::awaitable<void> wait_ready(std::shared_ptr<typename Receiver::Cursor> cursor) {
    auto executor = co_await asio::this_coro::executor;
    State& state = *cursor->channel;
    for (;;) {
      std::shared_ptr<internal::Waiter> waiter;
      {
        std::lock_guard lock(state.mutex);
        const bool ready = cursor->next < state.first_sequence + state.items.size() || state.closed;
        if (!ready) waiter = state.waiters.enlist(executor);
      }
      if (!waiter) co_return;
      co_await state.waiters.wait(std::move(waiter));
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace trovalen::async
