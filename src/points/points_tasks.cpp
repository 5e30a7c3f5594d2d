#include "points/points_tasks.h"

#include <optional>

namespace trovalen::points {

namespace asio = boost::asio;

asio::awaitable<void> change_emitter(std::function<void()> emit, async::ChangeSignal::Subscriber changes,
                                     std::chrono::milliseconds pause, async::CancellationToken token) {
  for (;;) {
    std::optional<bool> changed = co_await async::run_until_cancelled(token, changes.changed());
    if (!changed || !*changed) co_return;
    emit();
    if (!co_await async::sleep_for(token, pause)) co_return;
  }
}

}  // namespace trovalen::points
