#include "play_queue/play_queue.h"

#include "base/logging.h"

namespace trovalen::play_queue {
namespace {

constexpr auto play_queue_log = logging::logger<"trovalen_app::play_queue">;

class SteadyPlayClock final : public PlayClock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  asio::awaitable<bool> sleep_for(async::CancellationToken token, std::chrono::milliseconds duration) const override {
    co_return co_await async::sleep_for(std::move(token), duration);
  }
};

// Whether a warning may go now (at most one per interval), noting it when it does.
bool may_warn(TimePoint now, std::chrono::milliseconds interval, std::optional<TimePoint>& last) {
  if (last && now - *last < interval) return false;
  last = now;
  return true;
}

}  // namespace

std::shared_ptr<const PlayClock> steady_play_clock() {
  static const auto clock = std::make_shared<const SteadyPlayClock>();
  return clock;
}

namespace internal {

QueueCore::QueueCore(std::string name, QueueOptions options) : name_(std::move(name)), options_(std::move(options)) {
  if (!options_.clock) options_.clock = steady_play_clock();
}

void QueueCore::wake() const { (void)wake_.try_send(std::monostate{}); }

asio::awaitable<void> QueueCore::wait_for_wake() const {
  // No deadline: every change that can give the player an entry (a push, a page that starts
  // following, the close) wakes it, and a wake given while it was busy is kept for this wait, so a
  // player with nothing to show sleeps until then instead of looking again every second.
  (void)co_await wake_.receive();
}

void QueueCore::close_wake() const {
  closing_.cancel();
  wake_.close();
}

void QueueCore::warn_full(TimePoint now, std::size_t waiting, std::uint64_t dropped,
                          std::optional<TimePoint>& last) const {
  if (!play_queue_log().should_log(spdlog::level::warn)) return;
  if (!may_warn(now, options_.warning_interval, last)) return;
  play_queue_log().warn("file d'attente « {} » pleine ({} en attente) : une animation est ignorée ({} au total)", name_,
                        waiting, dropped);
}

void QueueCore::warn_expired(TimePoint now, std::size_t count, std::uint64_t dropped,
                             std::optional<TimePoint>& last) const {
  if (!play_queue_log().should_log(spdlog::level::warn)) return;
  if (!may_warn(now, options_.warning_interval, last)) return;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(options_.max_wait).count();
  play_queue_log().warn(
      "file d'attente « {} » : {} entrée(s) en attente depuis plus de {} min ignorée(s) ({} au total)", name_, count,
      minutes, dropped);
}

}  // namespace internal
}  // namespace trovalen::play_queue
