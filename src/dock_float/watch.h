// The task beside the dock window: saves its latest move or resize a tick after it, and checks
// that the overlay server answers on its port, every few ticks while it does not and once in a
// long while when it does; when it answers again after a failed check, the dock page is told to
// reload. Nothing wakes it while the dock stays still over a server that answers.
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"
#include "dock_float/dock_float.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>

namespace trovalen::dock_float {

// Whether a TCP connection to 127.0.0.1:`port` opens within `limit` (closed at once, no data).
[[nodiscard]] boost::asio::awaitable<bool> overlay_reachable(std::uint16_t port, std::chrono::milliseconds limit);

// Runs until `stop` is cancelled; `moves` tells it of the window's moves and resizes (subscribed
// before the task starts, so that none made meanwhile is missed).
boost::asio::awaitable<void> dock_float_watch(std::shared_ptr<DockFloat> dock, std::uint16_t port, WatchTimings timings,
                                              async::CancellationToken stop, async::ChangeSignal::Subscriber moves);

}  // namespace trovalen::dock_float
