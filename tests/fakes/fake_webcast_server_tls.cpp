// The fake webcast service's TLS connections: the TLS handshake (noting the SNI the client sent),
// then the WebSocket session over the TLS stream.
#include "fakes/fake_webcast_session.h"

#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>

namespace trovalen::testing {

asio::awaitable<void> FakeWebcastServer::Impl::serve_tls(tcp::socket socket) {
  beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
  auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, kAwait);
  if (error) {
    co_return;
  }
  std::string server_name;
  if (const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name)) {
    server_name = name;
  }
  co_await serve(std::move(stream), std::move(server_name));
}

}  // namespace trovalen::testing
