// The points' change emitters: one per store, turning its change signal into "points_changed" or
// "taps_changed" at most once per pause.
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>

namespace trovalen::points {

// Calls `emit` (which sends the store's event) at once for the first change after a quiet time,
// then at most once per `pause`; changes made before the call are not announced. Ends with the
// token or when the signal closes.
[[nodiscard]] boost::asio::awaitable<void> change_emitter(std::function<void()> emit,
                                                          async::ChangeSignal::Subscriber changes,
                                                          std::chrono::milliseconds pause,
                                                          async::CancellationToken token);

}  // namespace trovalen::points
