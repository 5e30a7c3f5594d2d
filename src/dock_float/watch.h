// The task beside the dock window: saves its latest move or resize every tick, and every few
// ticks checks that the overlay server answers on its port; when it answers again after a failed
// check, the dock page is told to reload.
#pragma once

#include "async/cancellation_token.h"
#include "dock_float/dock_float.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>

namespace trovalen::dock_float {

// Whether a TCP connection to 127.0.0.1:`port` opens within `limit` (closed at once, no data).
[[nodiscard]] boost::asio::awaitable<bool> overlay_reachable(std::uint16_t port, std::chrono::milliseconds limit);

// Runs until `stop` is cancelled.
boost::asio::awaitable<void> dock_float_watch(std::shared_ptr<DockFloat> dock, std::uint16_t port, WatchTimings timings,
                                              async::CancellationToken stop);

}  // namespace trovalen::dock_float
