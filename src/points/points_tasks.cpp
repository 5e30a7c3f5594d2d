#include "points/points_tasks.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "points/store.h"

#include <boost/json/value.hpp>

namespace trovalen::points {
namespace {

namespace asio = boost::asio;
constexpr auto points_tasks_log = logging::logger<"trovalen_app::points::mod">;

struct PassResults {
  std::expected<void, std::string> points;
  std::expected<void, std::string> taps;
};

}  // namespace

asio::awaitable<void> change_emitter(std::function<void()> emit, async::ChangeSignal::Subscriber changes,
                                     std::chrono::milliseconds pause, async::CancellationToken token) {
  for (;;) {
    std::optional<bool> changed = co_await async::run_until_cancelled(token, changes.changed());
    if (!changed || !*changed) co_return;
    emit();
    if (!co_await async::sleep_for(token, pause)) co_return;
  }
}

void report_save_outcome(bool& failing, const std::expected<void, std::string>& result, std::string_view name) {
  if (!result) {
    if (!failing) points_tasks_log().warn("enregistrement {} impossible : {}", name, result.error());
    failing = true;
  } else if (failing) {
    failing = false;
    points_tasks_log().info("enregistrement {} rétabli", name);
  }
}

asio::awaitable<void> points_saver_task(std::shared_ptr<PointsStore> points, std::shared_ptr<PointsStore> taps,
                                        asio::any_io_executor blocking, std::chrono::milliseconds period,
                                        async::CancellationToken token) {
  bool points_failing = false;
  bool taps_failing = false;
  while (!token.is_cancelled()) {
    auto pass = [points, taps] {
      check_day_change(*points);
      auto points_saved = points_store_save(*points, false);
      check_day_change(*taps);
      return PassResults{std::move(points_saved), points_store_save(*taps, false)};
    };
    try {
      PassResults results = co_await async::spawn_blocking(blocking, std::move(pass));
      report_save_outcome(points_failing, results.points, "des points");
      report_save_outcome(taps_failing, results.taps, "des tapotages");
    } catch (const std::exception& error) {
      points_tasks_log().warn("tracking flush task failed: {}", error.what());
    }
    if (!co_await async::sleep_for(token, period)) co_return;
  }
}

}  // namespace trovalen::points
