// Helpers for the tests of coroutine code: start an operation on an io_context and keep how it
// ended, so a test can run the context for a bounded time and then check every outcome.
#pragma once

#include "async/internal/wait_queue.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace trovalen::async::testing {

namespace asio = boost::asio;

// How a started operation ended; nothing while it runs.
template <class T>
struct Outcome {
  bool done = false;
  std::optional<internal::Stored<T>> value;
  std::exception_ptr error;
};

// Starts `op` on `ctx`; `out` must outlive the context's run. From a thread that is not running
// `ctx`, the operation starts after the handlers already queued, and runs up to its first wait
// in one go, so tests on a one-thread context can order steps with asio::post.
template <class T>
void start(asio::io_context& ctx, asio::awaitable<T> op, Outcome<T>& out) {
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(ctx, std::move(op), [&out](std::exception_ptr error) {
      out.done = true;
      out.error = error;
      if (!error) {
        out.value.emplace();
      }
    });
  } else {
    asio::co_spawn(ctx, std::move(op), [&out](std::exception_ptr error, T value) {
      out.done = true;
      out.error = error;
      if (!error) {
        out.value.emplace(std::move(value));
      }
    });
  }
}

// Runs `ctx` until it has nothing left to do, at most a few seconds (a broken wake-up then
// shows as an unfinished outcome instead of a hung test).
inline void run_all(asio::io_context& ctx) { ctx.run_for(std::chrono::seconds(10)); }

}  // namespace trovalen::async::testing
