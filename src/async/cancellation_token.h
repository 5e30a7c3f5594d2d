// A shared cancellation token for long-lived work: every task holds its own handle (a copy),
// cancelling any handle cancels them all, and tasks either poll `is_cancelled`, await `wait`
// alongside their work, or register a callback for code that is not a coroutine.
#pragma once

#include "async/internal/wait_queue.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace trovalen::async {

namespace asio = boost::asio;

namespace internal {
struct TokenState;
}

// Keeps a cancellation callback registered; destroying it (or reset) unregisters the callback,
// and when the callback is running on another thread at that moment, waits until it returns.
class [[nodiscard]] CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(CancelRegistration&& other) noexcept;
  CancelRegistration& operator=(CancelRegistration&& other) noexcept;
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  ~CancelRegistration();

  void reset();

 private:
  friend class CancellationToken;
  CancelRegistration(std::weak_ptr<internal::TokenState> state, std::uint64_t id);

  std::weak_ptr<internal::TokenState> state_;
  std::uint64_t id_ = 0;
};

// A handle of a shared cancellation flag. Copies are handles of the same token. Thread-safe.
class CancellationToken {
 public:
  // A new token, not cancelled.
  CancellationToken();

  // Cancels the token: wakes every `wait`, runs the registered callbacks on this thread and
  // cancels the child tokens. Later calls do nothing.
  void cancel() const;

  // Whether the token was cancelled; never blocks.
  bool is_cancelled() const noexcept;

  // Completes when the token is cancelled (at once when it already is). Cancellable itself, so
  // it can race other operations.
  asio::awaitable<void> wait() const;

  // Runs `callback` once when the token is cancelled, on the cancelling thread; when the token
  // is already cancelled, runs it at once on this thread. The callback must not throw.
  CancelRegistration on_cancel(std::function<void()> callback) const;

  // A new token that is cancelled with this one (also when this one already is) and can be
  // cancelled on its own without touching this one.
  CancellationToken child() const;

  // Coroutines suspended in wait() now.
  std::size_t waiters_for_testing() const;

 private:
  explicit CancellationToken(std::shared_ptr<internal::TokenState> state);

  std::shared_ptr<internal::TokenState> state_;
};

// Sleeps for `duration` unless the token is cancelled first: true when the time passed, false
// when the token was (or already is) cancelled.
asio::awaitable<bool> sleep_for(CancellationToken token, std::chrono::steady_clock::duration duration);

// Runs `op` until it ends or the token is cancelled, whichever comes first; on cancellation the
// operation is cancelled and nothing is returned. An already cancelled token does not start
// `op`. A result that `op` produced is never dropped, even if the token fired at the same time.
// Exceptions of `op` propagate.
template <class T>
asio::awaitable<std::optional<T>> run_until_cancelled(CancellationToken token, asio::awaitable<T> op) {
  if (token.is_cancelled()) {
    co_return std::nullopt;
  }
  std::optional<T> out;
  internal::RaceOutcome outcome = co_await internal::race(internal::capture(std::move(op), out), token.wait());
  if (out) {
    co_return out;
  }
  if (outcome.errors[0] && !(outcome.first == 1 && !outcome.errors[1])) {
    std::rethrow_exception(outcome.errors[0]);
  }
  co_return std::nullopt;
}

// The same for an operation without a value: true when it ended, false when cancelled.
asio::awaitable<bool> run_until_cancelled(CancellationToken token, asio::awaitable<void> op);

}  // namespace trovalen::async
