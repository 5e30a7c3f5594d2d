// A WebSocket client for peers on this computer (plain ws on 127.0.0.1): the connection opened
// within a time limit, then one message read and one written at a time, each message capped.
// The connection lives on its own strand: every read and write is awaited from coroutines on
// `executor()`. Beast stays inside ws_client.cpp.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace trovalen::net {

struct WsClientLimits {
  std::size_t max_message_bytes = 64u << 20;
  std::chrono::milliseconds open_timeout{10'000};
};

struct WsOpenError {
  bool timed_out = false;
  std::string detail;  // the transport's description
};

// One received message: a text frame's text, or a binary frame's bytes.
struct WsMessage {
  std::string payload;
  bool binary = false;
};

class WsClientConnection {
 public:
  virtual ~WsClientConnection() = default;
  // The strand the connection's reads and writes are awaited on.
  [[nodiscard]] virtual boost::asio::any_io_executor executor() const = 0;
  // The next message; the transport's description when the stream ended or broke (a message
  // above the cap breaks it).
  virtual boost::asio::awaitable<std::expected<WsMessage, std::string>> read() = 0;
  // Sends one text frame; the transport's description when it cannot.
  virtual boost::asio::awaitable<std::expected<void, std::string>> write_text(std::string text) = 0;
  // Closes the socket at once (no close frame): a read or write in progress ends.
  virtual void abort() = 0;
};

// Opens ws://127.0.0.1:<port><target> (target starts with "/").
[[nodiscard]] boost::asio::awaitable<std::expected<std::shared_ptr<WsClientConnection>, WsOpenError>> open_loopback_ws(
    boost::asio::any_io_executor executor, std::uint16_t port, std::string target, WsClientLimits limits = {});

}  // namespace trovalen::net
