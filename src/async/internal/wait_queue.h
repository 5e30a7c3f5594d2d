// Internal building blocks of the concurrency kit. The templates of the public headers keep
// their state behind a mutex and use these non-template pieces to suspend and to race
// operations, so the Asio machinery is instantiated once, in this folder's .cpp files.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace trovalen::async::internal {

namespace asio = boost::asio;

class Waiter;

// Coroutines waiting for a change of their owner's state. A wake is never lost: a waiter
// enlisted (under the owner's lock, after finding nothing ready) sees a later wake_all even if
// it has not started waiting yet. Thread-safe.
class WaitQueue {
 public:
  WaitQueue();
  ~WaitQueue();
  WaitQueue(const WaitQueue&) = delete;
  WaitQueue& operator=(const WaitQueue&) = delete;

  // Adds a waiter for a coroutine running on `executor`.
  [[nodiscard]] std::shared_ptr<Waiter> enlist(const asio::any_io_executor& executor);

  // Adds a waiter that passes its wake on to `target`, a waiter of another queue: one coroutine
  // then waits on both queues with a single wait (on `target`), and leave() takes this one out.
  [[nodiscard]] std::shared_ptr<Waiter> enlist_forwarding(const asio::any_io_executor& executor,
                                                          std::shared_ptr<Waiter> target);

  // Takes `waiter` out of the queue when it is still in it.
  void leave(const std::shared_ptr<Waiter>& waiter) { remove(waiter); }

  // Wakes every enlisted waiter (each re-checks its condition) and empties the queue.
  void wake_all();

  // Suspends until `waiter` is woken. Throws a system_error (operation_aborted) when the wait is
  // cancelled. The waiter leaves the queue however the wait ends.
  asio::awaitable<void> wait(std::shared_ptr<Waiter> waiter);

  // The same, but also ends at `deadline` (without an exception): a single awaited operation
  // with a timer that wakes the waiter, so a timed wait needs no race. The caller re-checks its
  // condition and the clock after it.
  asio::awaitable<void> wait_until(std::shared_ptr<Waiter> waiter, std::chrono::steady_clock::time_point deadline);

  std::size_t size() const;

 private:
  void remove(const std::shared_ptr<Waiter>& waiter);

  mutable std::mutex mutex_;
  std::list<std::shared_ptr<Waiter>> waiters_;
};

// How two operations raced: which ended first, and how each ended.
struct RaceOutcome {
  std::size_t first = 0;
  std::array<std::exception_ptr, 2> errors;
};

// Runs both operations concurrently on one strand of the caller's executor; when the first one
// ends (with a result or an exception) the other is cancelled; returns once both have ended.
// Cancelling the caller cancels both.
asio::awaitable<RaceOutcome> race(asio::awaitable<void> a, asio::awaitable<void> b);

// Waits for `duration` on a steady timer (cancellable).
asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration);

// Runs `work` on `pool` and resumes on the caller's executor; rethrows what `work` threw.
asio::awaitable<void> run_on(asio::any_io_executor pool, std::function<void()> work);

// The value an operation yields, with void stored as monostate.
template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Runs `op` and stores its value in `out`, so it can take part in a race of void operations.
// `out` must outlive the returned operation (it lives in the awaiting frame).
template <class T>
asio::awaitable<void> capture(asio::awaitable<T> op, std::optional<Stored<T>>& out) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(op);
    out.emplace();
  } else {
    T value = co_await std::move(op);
    out.emplace(std::move(value));
  }
}

}  // namespace trovalen::async::internal
