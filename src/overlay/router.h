// The overlay server's shared state and its one request handler: the gate, then the fixed table
// of routes under "/o/", matched on the raw path that the gate classified.
#pragma once

#include "overlay/engine_link.h"
#include "overlay/gate.h"
#include "overlay/http_types.h"
#include "overlay/streams.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace trovalen {
class Clock;
}

namespace trovalen::keyboard {
class KeyboardZeza;
}

namespace trovalen::overlay {

class InstanceFeeds;
class LinkCode;
class ViewReports;

// How many real pages are open per page key ("ecran-<id>", "fx", "fx@<id>"). Thread-safe.
class OpenPageRegistry {
 public:
  void add(const std::string& key);
  void remove(const std::string& key);
  [[nodiscard]] std::size_t count(const std::string& key) const;
  // Every (key, count), sorted by key.
  [[nodiscard]] std::vector<std::pair<std::string, std::size_t>> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::size_t> counts_;
};

struct StreamTimings {
  std::chrono::milliseconds keep_alive{10'000};  // "hb" after this long without an event
  std::chrono::milliseconds pacing{100};         // at most one engine run per instance this often
  std::size_t queue_capacity = 32;               // events waiting per page before the oldest go
};

// What every route handler receives; each handle is shared, copying never copies a store.
struct PageContext {
  std::shared_ptr<LinkCode> link_code;
  std::shared_ptr<StreamHub> streams;
  std::shared_ptr<OpenPageRegistry> open_pages;
  std::shared_ptr<RefusalLog> refusals;
  std::shared_ptr<ViewReports> views;
  std::shared_ptr<InstanceFeeds> feeds;              // the instance pages' shared engine runs
  std::shared_ptr<OverlayEngine> engine;             // none until the overlay engine is built in
  std::shared_ptr<keyboard::KeyboardZeza> keyboard;  // none when the keyboard capture is not set up
  std::shared_ptr<const Clock> clock;
  GateOrigins origins;
  boost::asio::any_io_executor executor;  // runs the streams' producers
  boost::asio::any_io_executor blocking;  // engine runs and files
  std::string run_id;                     // this run's id, made when the server starts
  StreamTimings timings;
};

// 16 lowercase hexadecimal digits from a random version-4 identifier, made once per process.
[[nodiscard]] const std::string& server_run_id();

// What the handler made of one request.
struct Routed {
  Response response;
  bool websocket_twin = false;  // a "/ws" route: carry an event stream over the WebSocket
  bool head = false;            // send the head only
};

// Gate, route and harden one request (target exactly as received) on the server bound to `port`.
[[nodiscard]] Routed handle_request(const Request& request, std::uint16_t port, PageContext& context);

}  // namespace trovalen::overlay
