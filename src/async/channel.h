// A bounded channel for many producers and one consumer. Closing it refuses new items, while
// the consumer still receives every item sent before the close.
#pragma once

#include "async/internal/wait_queue.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace trovalen::async {

namespace asio = boost::asio;

// What a non-waiting send did.
enum class SendResult {
  Ok,      // the item is in the channel
  Full,    // no room; the item was dropped
  Closed,  // the channel is closed; the item was dropped
};

// A bounded multi-producer channel. Copies are handles of the same channel. Thread-safe.
template <class T>
class Channel {
 public:
  // A channel holding at most `capacity` items (at least 1).
  explicit Channel(std::size_t capacity) : state_(std::make_shared<State>(std::max<std::size_t>(capacity, 1))) {}

  // Adds `item` without waiting.
  [[nodiscard]] SendResult try_send(T item) const { return try_send_from(item); }

  // The same, moving `item` in only when it is accepted: after Full or Closed the caller still
  // holds it (to hand it elsewhere or report it).
  [[nodiscard]] SendResult try_send_from(T& item) const {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) {
      return SendResult::Closed;
    }
    if (state_->items.size() >= state_->capacity) {
      return SendResult::Full;
    }
    state_->items.push_back(std::move(item));
    state_->readers.wake_all();
    return SendResult::Ok;
  }

  // Adds `item`, waiting for room; false (the item dropped) when the channel is or gets closed.
  // Cancellable: a cancelled send throws and leaves the channel unchanged.
  asio::awaitable<bool> send(T item) const { return send_item(state_, std::move(item)); }

  // The oldest item when one is waiting; nothing otherwise. Never waits.
  std::optional<T> try_receive() const {
    std::lock_guard lock(state_->mutex);
    if (state_->items.empty()) {
      return std::nullopt;
    }
    std::optional<T> item(std::move(state_->items.front()));
    state_->items.pop_front();
    state_->writers.wake_all();
    return item;
  }

  // The oldest item, waiting for one; nothing once the channel is closed and empty.
  // Cancellable: a cancelled receive throws and takes no item.
  asio::awaitable<std::optional<T>> receive() const { return receive_item(state_); }

  // The same, giving up at `deadline`: nothing when the time ran out first, else what receive()
  // gives. Cheaper than a race with a timer: it is one wait, woken by a send, the close or the
  // timer. Cancellable like receive().
  asio::awaitable<std::optional<std::optional<T>>> receive_until(std::chrono::steady_clock::time_point deadline) const {
    return receive_item_until(state_, deadline);
  }

  // Refuses further items and wakes every waiting sender and receiver. Items already in the
  // channel stay receivable.
  void close() const {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->readers.wake_all();
    state_->writers.wake_all();
  }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

  // Items waiting to be received.
  std::size_t size() const {
    std::lock_guard lock(state_->mutex);
    return state_->items.size();
  }

  std::size_t capacity() const { return state_->capacity; }

  template <class A, class B>
  friend asio::awaitable<void> wait_for_either(const Channel<A>& a, const Channel<B>& b);

 private:
  struct State {
    explicit State(std::size_t capacity_items) : capacity(capacity_items) {}
    std::mutex mutex;
    std::deque<T> items;
    const std::size_t capacity;
    bool closed = false;
    internal::WaitQueue readers;  // receivers waiting for an item or the close
    internal::WaitQueue writers;  // senders waiting for room or the close
  };

  // The coroutines take the state by value so they never depend on the handle they came from.
  static asio::awaitable<bool> send_item(std::shared_ptr<State> state, T item) {
    auto executor = co_await asio::this_coro::executor;
    for (;;) {
      std::shared_ptr<internal::Waiter> waiter;
      bool closed = false;
      {
        std::lock_guard lock(state->mutex);
        if (state->closed) {
          closed = true;
        } else if (state->items.size() < state->capacity) {
          state->items.push_back(std::move(item));
          state->readers.wake_all();
        } else {
          waiter = state->writers.enlist(executor);
        }
      }
      if (!waiter) {
        co_return !closed;
      }
      co_await state->writers.wait(std::move(waiter));
    }
  }

  // What one look at the channel gave a receiver: the oldest item, or a waiter enlisted for the
  // next send or the close, or neither (closed and drained, or the deadline passed).
  struct Taken {
    std::optional<T> item;
    std::shared_ptr<internal::Waiter> waiter;
    bool timed_out = false;
  };

  static Taken take_or_enlist(State& state, const asio::any_io_executor& executor,
                              std::optional<std::chrono::steady_clock::time_point> deadline) {
    Taken taken;
    std::lock_guard lock(state.mutex);
    if (!state.items.empty()) {
      taken.item.emplace(std::move(state.items.front()));
      state.items.pop_front();
      state.writers.wake_all();
    } else if (!state.closed) {
      if (deadline && std::chrono::steady_clock::now() >= *deadline) {
        taken.timed_out = true;
      } else {
        taken.waiter = state.readers.enlist(executor);
      }
    }
    return taken;
  }

  static asio::awaitable<std::optional<T>> receive_item(std::shared_ptr<State> state) {
    auto executor = co_await asio::this_coro::executor;
    for (;;) {
      Taken taken = take_or_enlist(*state, executor, std::nullopt);
      if (!taken.waiter) {
        co_return std::move(taken.item);  // an item, or nothing once closed and drained
      }
      co_await state->readers.wait(std::move(taken.waiter));
    }
  }

  static asio::awaitable<std::optional<std::optional<T>>> receive_item_until(
      std::shared_ptr<State> state, std::chrono::steady_clock::time_point deadline) {
    auto executor = co_await asio::this_coro::executor;
    for (;;) {
      Taken taken = take_or_enlist(*state, executor, deadline);
      if (taken.timed_out) co_return std::nullopt;
      if (!taken.waiter) {
        co_return std::optional<std::optional<T>>(std::move(taken.item));
      }
      co_await state->readers.wait_until(std::move(taken.waiter), deadline);
    }
  }

  std::shared_ptr<State> state_;
};

// Waits until `a` or `b` holds an item or is closed, taking nothing: the caller then looks at
// both with try_receive. One wait that either channel wakes, where a race of two receives
// cancels its loser, and that cancellation ends in an exception at every wake. Another receiver
// may take the item first: the caller looks again. Cancellable: a cancelled wait throws.
template <class A, class B>
asio::awaitable<void> wait_for_either(const Channel<A>& a, const Channel<B>& b) {
  const auto first = a.state_;
  const auto second = b.state_;
  auto executor = co_await asio::this_coro::executor;
  std::shared_ptr<internal::Waiter> waiter;
  {
    std::lock_guard lock(first->mutex);
    if (first->items.empty() && !first->closed) waiter = first->readers.enlist(executor);
  }
  if (!waiter) co_return;
  std::shared_ptr<internal::Waiter> forwarding;
  {
    std::lock_guard lock(second->mutex);
    if (second->items.empty() && !second->closed) forwarding = second->readers.enlist_forwarding(executor, waiter);
  }
  if (!forwarding) {
    first->readers.leave(waiter);
    co_return;
  }
  struct Leave {
    const std::shared_ptr<typename Channel<B>::State>& state;
    const std::shared_ptr<internal::Waiter>& waiter;
    ~Leave() { state->readers.leave(waiter); }
  } leave{second, forwarding};
  co_await first->readers.wait(waiter);
}

}  // namespace trovalen::async
