// The webcast client's WebSocket connection behind one interface, plain or over TLS, so that the
// read loop and the heartbeat are written once. Each kind of stream instantiates Beast in a file of
// its own (ws_transport_plain.cpp, ws_transport_tls.cpp): they are the heaviest code of the
// client to compile, and apart they build side by side.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace boost::asio::ssl {
class context;
}

namespace castwell::internal {

// What the transport needs to open the connection.
struct WsSetUp {
  boost::asio::ip::tcp::resolver::results_type endpoints;
  std::string host;  // the name or address, for TLS names and certificate checks
  bool host_is_address = false;
  std::string handshake_host;  // the client's own Host line (with the port when one was written)
  std::string target;          // path and query
  std::vector<std::pair<std::string, std::string>> headers;  // appended in order
  std::size_t max_message_bytes = 0;
  std::chrono::milliseconds message_stall_limit{};  // see NetworkSettings
  int send_buffer_bytes = 0;                        // 0: the system's
};

// One WebSocket connection. All calls happen on the connection's strand.
class WsTransport {
 public:
  virtual ~WsTransport() = default;
  virtual boost::asio::awaitable<boost::beast::error_code> set_up(const WsSetUp& setup) = 0;
  // One binary message, flushed.
  virtual boost::asio::awaitable<boost::beast::error_code> write(std::string_view bytes) = 0;
  // The next whole message into `buffer`; `binary` tells its kind. Once a message has begun, each
  // further part must come within the stall limit, or the read fails with beast::error::timeout
  // and the socket is closed.
  virtual boost::asio::awaitable<boost::beast::error_code> read(boost::beast::flat_buffer& buffer, bool& binary) = 0;
  // Closes the socket: every pending and later operation fails at once.
  virtual void abort() = 0;
};

// A plain (ws) connection on `executor`.
std::unique_ptr<WsTransport> make_plain_ws_transport(const boost::asio::any_io_executor& executor);
// A TLS (wss) connection on `executor` with the client's TLS set-up; `tls` outlives the transport.
std::unique_ptr<WsTransport> make_tls_ws_transport(const boost::asio::any_io_executor& executor,
                                                   boost::asio::ssl::context& tls);

}  // namespace castwell::internal
