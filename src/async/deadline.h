// Bounds how long an asynchronous operation may take.
#pragma once

#include "async/internal/wait_queue.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

namespace trovalen::async {

namespace asio = boost::asio;

// The deadline passed before the operation ended.
struct Timeout {};

// Runs `op`; when `limit` passes first, the operation is cancelled (through per-operation
// cancellation: timers, channels, sockets, ...) and Timeout is returned. A result that `op`
// produced is never dropped, even when it came with the deadline. Other failures of `op`
// propagate.
template <class T>
asio::awaitable<std::expected<T, Timeout>> with_deadline(asio::awaitable<T> op,
                                                         std::chrono::steady_clock::duration limit) {
  std::optional<internal::Stored<T>> out;
  internal::RaceOutcome outcome =
      co_await internal::race(internal::capture(std::move(op), out), internal::sleep(limit));
  if (out) {
    if constexpr (std::is_void_v<T>) {
      co_return std::expected<T, Timeout>();
    } else {
      co_return std::expected<T, Timeout>(std::move(*out));
    }
  }
  if (outcome.errors[0] && !(outcome.first == 1 && !outcome.errors[1])) {
    std::rethrow_exception(outcome.errors[0]);
  }
  co_return std::unexpected(Timeout{});
}

}  // namespace trovalen::async
