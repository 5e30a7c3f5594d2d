// The TLS (wss) WebSocket transport: Beast instantiated over a TLS stream.
#include "core/internal/beast_ws_transport.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace castwell::internal {

std::unique_ptr<WsTransport> make_tls_ws_transport(const boost::asio::any_io_executor& executor,
                                                   boost::asio::ssl::context& tls) {
  return std::make_unique<BeastWsTransport<boost::beast::ssl_stream<boost::beast::tcp_stream>>>(
      boost::beast::tcp_stream(executor), tls);
}

}  // namespace castwell::internal
