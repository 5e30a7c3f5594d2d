// The event stream of an overlay instance page: a whole snapshot at once and after every change
// of the overlay state or the live statistics (at most one engine run per pacing interval),
// "gone" when the instance does not exist.
#pragma once

#include "async/cancellation_token.h"
#include "overlay/engine_link.h"
#include "overlay/streams.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace trovalen::overlay {

struct InstanceStreamSetup {
  std::shared_ptr<OverlayEngine> engine;  // none: every page is gone
  std::string page_id;
  bool apercu = false;
  bool fige = false;
  boost::asio::any_io_executor blocking;  // the engine runs here
  std::chrono::milliseconds pacing{100};
};

// The producer of one instance stream, pushing into `queue` until the stream ends or `token`
// is cancelled.
boost::asio::awaitable<void> instance_stream_task(InstanceStreamSetup setup, std::shared_ptr<EventQueue> queue,
                                                  async::CancellationToken token);

}  // namespace trovalen::overlay
