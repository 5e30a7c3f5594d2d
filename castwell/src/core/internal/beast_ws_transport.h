// The WebSocket transport over one kind of Beast stream. Included only by the two files that
// instantiate it, one per stream type.
#pragma once

#include "core/internal/ws_transport.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/ssl/verify_mode.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace castwell::internal {

// The upgrade request goes out as the request line, the WebSocket client's own five lines (Host,
// Connection, Upgrade, version, its generated key), then the appended headers in their order.
// Beast keeps the lines of one name together, so the five appended headers that repeat a name of
// the client's own lines would be pulled up beside them: the appended block is written as the
// continuation of the last own line instead. Every appended value was checked free of control
// characters before the connection was opened, so no value can add a line of its own.
inline void order_upgrade_request(boost::beast::websocket::request_type& request,
                                  const std::vector<std::pair<std::string, std::string>>& appended) {
  namespace http = boost::beast::http;
  const std::string host(request[http::field::host]);
  std::string key(request[http::field::sec_websocket_key]);
  request.clear();
  request.insert(http::field::host, host);
  request.insert(http::field::connection, "Upgrade");
  request.insert(http::field::upgrade, "websocket");
  request.insert(http::field::sec_websocket_version, "13");
  for (const auto& [name, value] : appended) {
    key += "\r\n";
    key += name;
    key += ": ";
    key += value;
  }
  request.insert(http::field::sec_websocket_key, key);
}

template <class Next>
class BeastWsTransport final : public WsTransport {
 public:
  template <class... Args>
  explicit BeastWsTransport(Args&&... args) : ws_(std::forward<Args>(args)...) {}

  boost::asio::awaitable<boost::beast::error_code> set_up(const WsSetUp& setup) override {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    namespace websocket = beast::websocket;
    auto [connect_error, endpoint] = co_await beast::get_lowest_layer(ws_).async_connect(setup.endpoints, kAwait);
    if (connect_error) {
      co_return connect_error;
    }
    if (setup.send_buffer_bytes > 0) {
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().set_option(asio::socket_base::send_buffer_size(setup.send_buffer_bytes),
                                                       ignored);
    }
    if constexpr (!std::is_same_v<Next, beast::tcp_stream>) {
      SSL* native = ws_.next_layer().native_handle();
      // SNI for names; the certificate must name the host (or the address) we asked for.
      if (!setup.host_is_address && SSL_set_tlsext_host_name(native, setup.host.c_str()) != 1) {
        co_return beast::error_code(asio::error::invalid_argument);
      }
      X509_VERIFY_PARAM* param = SSL_get0_param(native);
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      const int named = setup.host_is_address ? X509_VERIFY_PARAM_set1_ip_asc(param, setup.host.c_str())
                                              : X509_VERIFY_PARAM_set1_host(param, setup.host.c_str(), 0);
      if (named != 1) {
        co_return beast::error_code(asio::error::invalid_argument);
      }
      ws_.next_layer().set_verify_mode(asio::ssl::verify_peer);
      auto [tls_error] = co_await ws_.next_layer().async_handshake(asio::ssl::stream_base::client, kAwait);
      if (tls_error) {
        co_return tls_error;
      }
    }
    ws_.set_option(websocket::stream_base::decorator(
        [headers = setup.headers](websocket::request_type& request) { order_upgrade_request(request, headers); }));
    ws_.read_message_max(setup.max_message_bytes);
    stall_limit_ = setup.message_stall_limit;
    ws_.binary(true);
    auto [handshake_error] = co_await ws_.async_handshake(setup.handshake_host, setup.target, kAwait);
    co_return handshake_error;
  }

  boost::asio::awaitable<boost::beast::error_code> write(std::string_view bytes) override {
    auto [error, written] = co_await ws_.async_write(boost::asio::buffer(bytes.data(), bytes.size()), kAwait);
    co_return error;
  }

  boost::asio::awaitable<boost::beast::error_code> read(boost::beast::flat_buffer& buffer, bool& binary) override {
    // The socket's deadline bounds the wait for the rest of a message once it has begun; it is
    // lifted between messages. On expiry the socket closes and the read fails with a timeout.
    auto& socket = boost::beast::get_lowest_layer(ws_);
    socket.expires_never();
    for (;;) {
      auto [error, read] = co_await ws_.async_read_some(buffer, 0, kAwait);
      if (error) {
        socket.expires_never();
        co_return error;
      }
      if (ws_.is_message_done()) {
        socket.expires_never();
        binary = ws_.got_binary();
        co_return error;
      }
      socket.expires_after(stall_limit_);
    }
  }

  void abort() override {
    boost::beast::error_code ignored;
    auto& socket = boost::beast::get_lowest_layer(ws_).socket();
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

 private:
  static constexpr auto kAwait = boost::asio::as_tuple(boost::asio::use_awaitable);

  boost::beast::websocket::stream<Next> ws_;
  std::chrono::milliseconds stall_limit_{};
};

}  // namespace castwell::internal
