// The event streams of overlay instance pages: a whole snapshot at once and after every change
// of the overlay state or the live statistics (at most one engine run per pacing interval, and
// again when the engine asked to be woken), "gone" when the instance does not exist. All the
// pages that show one instance the same way share one page feed: the engine runs once per change
// and its event is encoded once, then handed to every page's queue.
#pragma once

#include "async/cancellation_token.h"
#include "overlay/engine_link.h"
#include "overlay/streams.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace trovalen::overlay {

class PageFeeds;

struct InstanceStreamSetup {
  std::shared_ptr<OverlayEngine> engine;  // none: every page is gone
  std::string page_id;
  bool apercu = false;
  bool fige = false;
  boost::asio::any_io_executor executor;  // the feeds run here
  boost::asio::any_io_executor blocking;  // the engine runs here
  std::chrono::milliseconds pacing{100};
};

// The running feeds of one server, by instance and preview mode. Thread-safe.
class InstanceFeeds {
 public:
  // `server_token` ends every feed when the server stops.
  explicit InstanceFeeds(async::CancellationToken server_token);

  // Starts feeding `queue` (one page's stream) and closes it when the stream ends ("gone", a
  // failed engine run, a closed change counter). The page's first event carries the
  // reconnection delay. Pages whose queue was closed leave their feed at its next change; the
  // last one to leave ends it.
  void open(const InstanceStreamSetup& setup, std::shared_ptr<EventQueue> queue);

  // Feeds running now (tests).
  [[nodiscard]] std::size_t running_for_testing() const;

 private:
  async::CancellationToken server_token_;
  std::shared_ptr<PageFeeds> feeds_;
};

}  // namespace trovalen::overlay
