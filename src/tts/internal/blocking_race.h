// Blocking work raced against a time limit: the job runs on the pool for blocking work and owns
// what it uses; the waiting side may give up at the limit and leave it running.
#pragma once

#include "async/change_channel.h"
#include "async/deadline.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace trovalen::tts::internal {

// What the waiting side sees of a job.
enum class RaceEnd { output, failed, limit };  // a result; the job threw; the limit came first

template <class T>
struct RaceState {
  std::mutex mutex;
  bool finished = false;
  bool abandoned = false;
  bool threw = false;
  std::optional<T> output;
  std::function<void()> on_late_end;  // called under the lock when an abandoned job ends
  async::ChangeSignal done;
};

// Runs `job` on `pool` and waits for it at most `limit`. At the limit, `on_abandon` runs under
// the race's lock while the job has not finished, and `on_late_end` runs under it when that job
// ends later. An output that is ready wins over a limit that has also passed.
template <class T>
boost::asio::awaitable<std::pair<RaceEnd, std::optional<T>>> race_blocking(boost::asio::any_io_executor pool,
                                                                           std::chrono::milliseconds limit,
                                                                           std::function<T()> job,
                                                                           std::function<void()> on_abandon,
                                                                           std::function<void()> on_late_end) {
  auto state = std::make_shared<RaceState<T>>();
  state->on_late_end = std::move(on_late_end);
  auto seen = state->done.subscribe();
  boost::asio::post(pool, [state, job = std::move(job)]() mutable {
    std::optional<T> output;
    bool threw = false;
    try {
      output.emplace(job());
    } catch (...) {
      threw = true;
    }
    {
      std::lock_guard lock(state->mutex);
      state->finished = true;
      state->threw = threw;
      state->output = std::move(output);
      if (state->abandoned && state->on_late_end) state->on_late_end();
    }
    state->done.notify();
  });
  auto waited = seen.changed();
  (void)co_await async::with_deadline(std::move(waited), limit);
  std::lock_guard lock(state->mutex);
  if (state->finished) {
    if (state->threw || !state->output) co_return std::pair{RaceEnd::failed, std::optional<T>()};
    co_return std::pair{RaceEnd::output, std::move(state->output)};
  }
  state->abandoned = true;
  if (on_abandon) on_abandon();
  co_return std::pair{RaceEnd::limit, std::optional<T>()};
}

}  // namespace trovalen::tts::internal
