// A local stand-in for an embedded browser's debugging port: its HTTP side answers the JSON
// documents a test sets ("/json/list"), and its WebSocket on 127.0.0.1 takes
// protocol requests ({"id", "method", "params"}) and a test-given answer turns each into the
// frames to send back (replies, events, anything), or nothing to answer later with `send`.
// `close_connections` ends every open connection, as the application does when it quits.
#pragma once

#include "fakes/fake_ws_peer.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trovalen::testing {

class FakeCdpPeer : public FakeWsPeer {
 public:
  // The frames to send for one request; empty: none now.
  using Answer = std::function<std::vector<std::string>(const boost::json::object& request)>;

  // Answers every request with {"id": <its id>, "result": {}} unless `answer` says otherwise.
  explicit FakeCdpPeer(Answer answer = {});
  ~FakeCdpPeer();
  FakeCdpPeer(const FakeCdpPeer&) = delete;
  FakeCdpPeer& operator=(const FakeCdpPeer&) = delete;

  // "ws://127.0.0.1:<port>/devtools/page/<id>".
  [[nodiscard]] std::string address(std::string_view id = "page") const;

  // Answers a plain HTTP GET of `path` on the same port (the target list "/json/list", for
  // instance) with `body` as JSON; other paths get 404.
  void serve_json(std::string path, std::string body);

  // The requests received, in order (also those that did not read as JSON, as {"raw": text}).
  [[nodiscard]] std::vector<boost::json::object> requests() const;
  // The WebSockets opened so far (send and close_connections: see FakeWsPeer).
  [[nodiscard]] std::size_t connections() const { return accepted_connections(); }

  struct Impl;

 private:
  explicit FakeCdpPeer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace trovalen::testing
