// The WebSocket side that the local stand-ins of peers share: a listener on 127.0.0.1 served by
// its own thread, each connection's frames sent one at a time in turn, and every text frame a
// connection receives handed to the stand-in, which gives the frames to answer on it. The hooks
// run on the listener's thread. A stand-in derives from it and hands it hooks that keep what
// they fill alive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::testing {

class FakeWsPeer {
 public:
  using Frames = std::vector<std::string>;
  // A connection's first request, as read.
  struct Request {
    std::string target;
    bool upgrade = false;  // whether it asks for a WebSocket
  };
  // A plain HTTP answer, sent with the connection's end.
  struct Response {
    unsigned status = 200;
    std::string content_type;
    std::string body;
  };

  struct Hooks {
    // A connection's first request: a response is sent as a plain HTTP answer and ends the
    // connection; none opens the WebSocket. Empty: every request opens it.
    std::function<std::optional<Response>(const Request& request)> request;
    // The frames sent first on every WebSocket once open.
    Frames greeting;
    // Each text frame received: the frames to send back on that connection.
    std::function<Frames(const std::string& text)> received;
  };

  explicit FakeWsPeer(Hooks hooks);
  ~FakeWsPeer();
  FakeWsPeer(const FakeWsPeer&) = delete;
  FakeWsPeer& operator=(const FakeWsPeer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  // The WebSockets opened so far; those open now.
  [[nodiscard]] std::size_t accepted_connections() const;
  [[nodiscard]] std::size_t open_connections() const;
  // Sends a text frame on every open connection.
  void send(std::string frame);
  // Closes every open connection (no close frame).
  void close_connections();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace trovalen::testing
