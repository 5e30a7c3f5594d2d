// A local fake of the webcast service for tests, on 127.0.0.1: an HTTP side (a FakeHttpServer for
// the look-ups, the signing request and the first fetch; tests add the routes they need) and a
// WebSocket side (plain or TLS) that records every upgrade request and every message the client
// sends, pushes whatever bytes a test gives it, and can stall, close or drop a connection.
// Runs on its own thread. It knows the transport only; the frames' contents are the tests'.
#pragma once

#include "fakes/fake_http_server.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::testing {

// One WebSocket upgrade request as received.
struct FakeWsHandshake {
  std::size_t connection = 0;                                // 1, 2, ... in order of acceptance
  std::string target;                                        // request target as sent (path and query)
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent, duplicates kept
  std::string server_name;                                   // TLS: the SNI the client sent

  // Every value of a header, in order (names compared without regard to letter case).
  [[nodiscard]] std::vector<std::string> values(std::string_view name) const;
};

// One WebSocket message received from the client.
struct FakeWsMessage {
  std::size_t connection = 0;
  bool binary = true;
  std::string data;
  std::chrono::steady_clock::time_point at;
};

struct FakeWebcastServerOptions {
  bool tls = false;  // the WebSocket side speaks wss
  // TLS: the certificates to serve; generated for "localhost", 127.0.0.1 and ::1 when absent.
  std::optional<FakeCertificates> certificates;
  // The receive buffer of accepted WebSocket connections (0: the system's); a small one makes a
  // stalled peer block the client's sends quickly.
  int receive_buffer_bytes = 0;
  // Non-zero: answer every upgrade request with this HTTP status instead of accepting it.
  int refuse_upgrade_status = 0;
  // Pushed to every connection right after the upgrade, in order (binary messages).
  std::vector<std::string> greeting;
};

class FakeWebcastServer {
 public:
  explicit FakeWebcastServer(FakeWebcastServerOptions options = {});
  ~FakeWebcastServer();
  FakeWebcastServer(const FakeWebcastServer&) = delete;
  FakeWebcastServer& operator=(const FakeWebcastServer&) = delete;

  // The HTTP side (plain http on 127.0.0.1).
  [[nodiscard]] FakeHttpServer& http() { return http_; }
  [[nodiscard]] const FakeHttpServer& http() const { return http_; }

  [[nodiscard]] std::uint16_t ws_port() const;
  // "ws://127.0.0.1:<port><path>" ("wss://" with TLS; `host` replaces 127.0.0.1 when given).
  [[nodiscard]] std::string ws_url(std::string_view path = "/", std::string_view host = "127.0.0.1") const;
  // TLS: the root certificate the served certificate chains to.
  [[nodiscard]] const std::string& root_pem() const;

  // What arrived so far.
  [[nodiscard]] std::vector<FakeWsHandshake> handshakes() const;
  [[nodiscard]] std::vector<FakeWsMessage> messages() const;
  [[nodiscard]] std::size_t connection_count() const;  // upgrades accepted
  [[nodiscard]] std::size_t closed_count() const;      // accepted connections that ended

  // Wait for a condition; false on time-out.
  bool wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const;
  bool wait_for_messages(std::size_t count, std::chrono::milliseconds timeout) const;
  bool wait_for_closed(std::size_t count, std::chrono::milliseconds timeout) const;

  // Actions on one accepted connection (0: the latest), carried out in the order given.
  void push(std::string bytes, std::size_t connection = 0);      // one binary message
  void push_text(std::string text, std::size_t connection = 0);  // one text message
  // The first fragment of a binary message, then nothing more of that message (a stalled peer).
  void push_first_part(std::string bytes, std::size_t connection = 0);
  void close(std::size_t connection = 0);  // a WebSocket close frame
  void drop(std::size_t connection = 0);   // closes the TCP connection
  // Stops (or resumes) reading from the connection (a read already under way takes at most one
  // small piece more); a stalled peer answers no pings and takes no frames, so the client's sends
  // back up.
  void stall(bool stalled, std::size_t connection = 0);

  struct Impl;

 private:
  FakeHttpServer http_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace trovalen::testing
