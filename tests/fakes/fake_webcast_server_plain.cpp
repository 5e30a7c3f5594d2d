// The fake webcast service's plain connections: the WebSocket session over the TCP stream.
#include "fakes/fake_webcast_session.h"

#include <boost/beast/core/tcp_stream.hpp>

namespace trovalen::testing {

asio::awaitable<void> FakeWebcastServer::Impl::serve_plain(tcp::socket socket) {
  return serve(boost::beast::tcp_stream(std::move(socket)), std::string());
}

}  // namespace trovalen::testing
