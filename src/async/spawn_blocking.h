// Runs blocking work (files, archives, processes) on the blocking pool from a coroutine.
#pragma once

#include "async/internal/wait_queue.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace trovalen::async {

namespace asio = boost::asio;

// Runs `work` on `pool` (such as Runtime::blocking_pool()) and resumes the awaiting coroutine
// on its own executor with the result; what `work` throws is rethrown to the awaiting coroutine.
// The work runs to its end even if the awaiting coroutine is cancelled meanwhile.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> spawn_blocking(asio::any_io_executor pool, F work) {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    co_await internal::run_on(std::move(pool), [&work] { std::invoke(work); });
  } else {
    std::optional<R> result;
    co_await internal::run_on(std::move(pool), [&work, &result] { result.emplace(std::invoke(work)); });
    co_return std::move(*result);
  }
}

}  // namespace trovalen::async
