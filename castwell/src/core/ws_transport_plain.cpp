// The plain (ws) WebSocket transport: Beast instantiated over a TCP stream.
#include "core/internal/beast_ws_transport.h"

namespace castwell::internal {

std::unique_ptr<WsTransport> make_plain_ws_transport(const boost::asio::any_io_executor& executor) {
  return std::make_unique<BeastWsTransport<boost::beast::tcp_stream>>(executor);
}

}  // namespace castwell::internal
