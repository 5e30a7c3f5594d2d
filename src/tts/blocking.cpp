#include "tts/blocking.h"

#include "async/change_channel.h"
#include "async/deadline.h"
#include "tts/internal/blocking_race.h"

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include <mutex>
#include <optional>

namespace trovalen::tts {

boost::asio::awaitable<std::expected<std::string, std::string>> run_blocking_synthesis(
    std::shared_ptr<BlockedCount> blocked, std::chrono::milliseconds time_limit, std::string label,
    boost::asio::any_io_executor pool, SoundJob job) {
  using Result = std::expected<std::string, std::string>;
  if (blocked->load() != 0) {
    co_return std::unexpected(
        fmt::format("{} : une lecture précédente est encore bloquée, réessayez dans un moment.", label));
  }
  std::function<Result()> work = std::move(job);
  std::function<void()> abandon = [blocked] { blocked->fetch_add(1); };
  std::function<void()> late_end = [blocked] { blocked->fetch_sub(1); };
  auto raced = co_await internal::race_blocking<Result>(std::move(pool), time_limit, std::move(work),
                                                        std::move(abandon), std::move(late_end));
  switch (raced.first) {
    case internal::RaceEnd::output: co_return std::move(*raced.second);
    case internal::RaceEnd::failed: co_return std::unexpected(fmt::format("{} : la synthèse s'est arrêtée.", label));
    case internal::RaceEnd::limit: break;
  }
  co_return std::unexpected(fmt::format("{} : délai dépassé.", label));
}

namespace {

using Sound = std::expected<std::string, std::string>;

// What the request and its job share.
struct Turn {
  std::mutex mutex;
  bool started = false;
  std::chrono::steady_clock::time_point started_at;
  bool finished = false;
  bool threw = false;
  bool gave_up = false;    // the request left before the job's turn came
  bool abandoned = false;  // the request left at the limit, the job still running
  std::optional<Sound> output;
  async::ChangeSignal changed;
};

// How often a request waiting for its turn looks whether its engine got blocked meanwhile.
constexpr std::chrono::milliseconds kTurnWatch{100};

}  // namespace

boost::asio::awaitable<Sound> run_blocking_synthesis_in_turn(std::shared_ptr<BlockedCount> blocked,
                                                             std::chrono::milliseconds time_limit, std::string label,
                                                             boost::asio::any_io_executor pool, TurnJob job) {
  const std::string blocked_text =
      fmt::format("{} : une lecture précédente est encore bloquée, réessayez dans un moment.", label);
  if (blocked->load() != 0) co_return std::unexpected(blocked_text);
  auto turn = std::make_shared<Turn>();
  auto seen = turn->changed.subscribe();
  boost::asio::post(pool, [turn, blocked, job = std::move(job)]() mutable {
    const TurnStart start = [turn] {
      {
        std::lock_guard lock(turn->mutex);
        if (turn->gave_up) return false;
        turn->started = true;
        turn->started_at = std::chrono::steady_clock::now();
      }
      turn->changed.notify();
      return true;
    };
    std::optional<Sound> output;
    bool threw = false;
    try {
      output.emplace(job(start));
    } catch (...) {
      threw = true;
    }
    {
      std::lock_guard lock(turn->mutex);
      turn->finished = true;
      turn->threw = threw;
      turn->output = std::move(output);
      if (turn->abandoned) blocked->fetch_sub(1);
    }
    turn->changed.notify();
  });

  // The wait for the turn, which only a blocked engine cuts short.
  for (;;) {
    {
      std::lock_guard lock(turn->mutex);
      if (turn->started || turn->finished) break;
      if (blocked->load() != 0) {
        turn->gave_up = true;
        co_return std::unexpected(blocked_text);
      }
    }
    auto waited = seen.changed();
    (void)co_await async::with_deadline(std::move(waited), kTurnWatch);
  }
  // The job's own time, from its turn.
  for (;;) {
    std::chrono::steady_clock::duration left{};
    {
      std::lock_guard lock(turn->mutex);
      if (turn->finished) {
        if (turn->threw || !turn->output)
          co_return std::unexpected(fmt::format("{} : la synthèse s'est arrêtée.", label));
        co_return std::move(*turn->output);
      }
      left = turn->started_at + time_limit - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) {
        turn->abandoned = true;
        blocked->fetch_add(1);
        break;
      }
    }
    auto waited = seen.changed();
    (void)co_await async::with_deadline(std::move(waited), left);
  }
  co_return std::unexpected(fmt::format("{} : délai dépassé.", label));
}

}  // namespace trovalen::tts
