// The latest value of something that changes, with a version number, for tasks that react to
// changes and only care about the newest state: several changes made while a subscriber was
// busy wake it once, with the latest value.
#pragma once

#include "async/internal/wait_queue.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace trovalen::async {

namespace asio = boost::asio;

// A value with the version it was set at (0 for the initial value, then 1, 2, ...).
template <class T>
struct Versioned {
  T value;
  std::uint64_t version = 0;
};

// Latest value plus version; copies are handles of the same channel. Thread-safe.
template <class T>
class ChangeChannel {
  struct State;

 public:
  explicit ChangeChannel(T initial = T{}) : state_(std::make_shared<State>(std::move(initial))) {}

  // Stores `value`, bumps the version and wakes every waiting subscriber.
  void set(T value) const {
    std::lock_guard lock(state_->mutex);
    state_->value = std::move(value);
    ++state_->version;
    state_->waiters.wake_all();
  }

  // A copy of the current value and its version.
  Versioned<T> get() const {
    std::lock_guard lock(state_->mutex);
    return Versioned<T>{state_->value, state_->version};
  }

  // Ends every subscription: once a subscriber has seen the latest value, `changed` gives
  // nothing.
  void close() const {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->waiters.wake_all();
  }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

  // One reader of the changes; it starts having seen the current version.
  class Subscriber {
   public:
    // The latest value once its version is newer than the last one this subscriber saw
    // (at once when it already is); nothing once the channel is closed and the latest value
    // was seen. Cancellable.
    asio::awaitable<std::optional<T>> changed() { return wait_changed(reader_); }

    // The version of the value this subscriber saw last.
    std::uint64_t seen_version() const {
      std::lock_guard lock(reader_->channel->mutex);
      return reader_->seen;
    }

   private:
    friend class ChangeChannel;
    struct Reader {
      std::shared_ptr<State> channel;
      std::uint64_t seen = 0;  // guarded by the channel's mutex
    };
    explicit Subscriber(std::shared_ptr<Reader> reader) : reader_(std::move(reader)) {}

    std::shared_ptr<Reader> reader_;
  };

  Subscriber subscribe() const {
    auto reader = std::make_shared<typename Subscriber::Reader>();
    reader->channel = state_;
    std::lock_guard lock(state_->mutex);
    reader->seen = state_->version;
    return Subscriber(std::move(reader));
  }

 private:
  struct State {
    explicit State(T initial) : value(std::move(initial)) {}
    std::mutex mutex;
    T value;
    std::uint64_t version = 0;
    bool closed = false;
    internal::WaitQueue waiters;
  };

  static asio::awaitable<std::optional<T>> wait_changed(std::shared_ptr<typename Subscriber::Reader> reader) {
    auto executor = co_await asio::this_coro::executor;
    State& state = *reader->channel;
    for (;;) {
      std::shared_ptr<internal::Waiter> waiter;
      std::optional<T> value;
      {
        std::lock_guard lock(state.mutex);
        if (state.version != reader->seen) {
          reader->seen = state.version;
          value.emplace(state.value);
        } else if (!state.closed) {
          waiter = state.waiters.enlist(executor);
        }
      }
      if (!waiter) {
        co_return std::move(value);
      }
      co_await state.waiters.wait(std::move(waiter));
    }
  }

  std::shared_ptr<State> state_;
};

// A change notification without a value; copies are handles of the same signal. Thread-safe.
class ChangeSignal {
 public:
  ChangeSignal();

  // Bumps the version and wakes every waiting subscriber.
  void notify() const;
  std::uint64_t version() const;
  // Ends every subscription once its last change was seen.
  void close() const;

  // One reader of the changes; it starts having seen the current version.
  class Subscriber {
   public:
    // True once there was a change this subscriber has not seen (at once when there already
    // was one; several changes count once); false once the signal is closed. Cancellable.
    asio::awaitable<bool> changed();

   private:
    friend class ChangeSignal;
    explicit Subscriber(ChangeChannel<std::monostate>::Subscriber inner) : inner_(std::move(inner)) {}
    ChangeChannel<std::monostate>::Subscriber inner_;
  };

  Subscriber subscribe() const;

 private:
  ChangeChannel<std::monostate> channel_;
};

}  // namespace trovalen::async
