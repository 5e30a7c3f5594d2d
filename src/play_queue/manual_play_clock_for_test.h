// A play clock that tests move by hand, for the players of play queues.
#pragma once

#include "async/cancellation_token.h"
#include "async/channel.h"
#include "play_queue/play_queue.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace trovalen::play_queue::testing {

// A play clock that moves only when told; sleepers wake once it passed their time.
class ManualPlayClock final : public play_queue::PlayClock {
 public:
  play_queue::TimePoint now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  boost::asio::awaitable<bool> sleep_for(async::CancellationToken token,
                                         std::chrono::milliseconds duration) const override {
    auto bell = std::make_shared<async::Channel<std::monostate>>(1);
    {
      std::lock_guard lock(mutex_);
      sleepers_.push_back(Sleeper{now_ + duration, bell, duration});
    }
    std::optional<std::optional<std::monostate>> rung = co_await async::run_until_cancelled(token, bell->receive());
    {
      std::lock_guard lock(mutex_);
      std::erase_if(sleepers_, [&](const Sleeper& s) { return s.bell == bell; });
    }
    co_return rung.has_value() && rung->has_value();
  }

  void advance(std::chrono::milliseconds by) {
    std::vector<std::shared_ptr<async::Channel<std::monostate>>> due;
    {
      std::lock_guard lock(mutex_);
      now_ += by;
      for (const Sleeper& s : sleepers_) {
        if (s.until <= now_) due.push_back(s.bell);
      }
    }
    for (auto& bell : due) (void)bell->try_send(std::monostate{});
  }

  // The durations of the sleeps under way.
  std::vector<std::chrono::milliseconds> sleeping() const {
    std::lock_guard lock(mutex_);
    std::vector<std::chrono::milliseconds> out;
    for (const Sleeper& s : sleepers_) out.push_back(s.duration);
    return out;
  }

 private:
  struct Sleeper {
    play_queue::TimePoint until;
    std::shared_ptr<async::Channel<std::monostate>> bell;
    std::chrono::milliseconds duration;
  };
  mutable std::mutex mutex_;
  play_queue::TimePoint now_{std::chrono::hours(1)};
  mutable std::vector<Sleeper> sleepers_;
};

}  // namespace trovalen::play_queue::testing
