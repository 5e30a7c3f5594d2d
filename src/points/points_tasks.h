// The points' long-lived tasks: one change emitter per store, turning its change signal into
// "points_changed" or "taps_changed" at most once per pause, and the saver that writes both
// stores every period (the exit saves them once more with force).
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen {
class UiEvents;
}

namespace trovalen::points {

class PointsStore;

// Calls `emit` (which sends the store's event) at once for the first change after a quiet time,
// then at most once per `pause`; changes made before the call are not announced. Ends with the
// token or when the signal closes.
[[nodiscard]] boost::asio::awaitable<void> change_emitter(std::function<void()> emit,
                                                          async::ChangeSignal::Subscriber changes,
                                                          std::chrono::milliseconds pause,
                                                          async::CancellationToken token);

// Logs a periodic save's outcome without flooding the log: the first failure of a series as the
// warning "enregistrement <name> impossible : <error>", the recovery as "enregistrement <name>
// rétabli".
void report_save_outcome(bool& failing, const std::expected<void, std::string>& result, std::string_view name);

// Every `period` (at once the first time), on `blocking`: the day change and an unforced save of
// the points store ("des points") and of the taps store ("des tapotages").
[[nodiscard]] boost::asio::awaitable<void> points_saver_task(std::shared_ptr<PointsStore> points,
                                                             std::shared_ptr<PointsStore> taps,
                                                             boost::asio::any_io_executor blocking,
                                                             std::chrono::milliseconds period,
                                                             async::CancellationToken token);

}  // namespace trovalen::points
