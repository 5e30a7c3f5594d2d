#include "net/ws_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <fmt/format.h>

namespace trovalen::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
constexpr auto kWsAwait = asio::as_tuple(asio::use_awaitable);

class BeastWsClient final : public WsClientConnection, public std::enable_shared_from_this<BeastWsClient> {
 public:
  BeastWsClient(asio::any_io_executor strand, std::size_t max_bytes) : strand_(strand), ws_(strand) {
    ws_.read_message_max(max_bytes);
  }

  asio::any_io_executor executor() const override { return strand_; }

  asio::awaitable<std::expected<void, WsOpenError>> open(std::uint16_t port, std::string target,
                                                         std::chrono::milliseconds limit) {
    auto& lowest = beast::get_lowest_layer(ws_);
    lowest.expires_after(limit);
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    auto [connected] = co_await lowest.async_connect(endpoint, kWsAwait);
    if (connected) co_return std::unexpected(failure(connected));
    // Calls go out as small frames, several at once: none waits for the peer's acknowledgement
    // of the one before.
    beast::error_code no_delay_error;
    lowest.socket().set_option(tcp::no_delay(true), no_delay_error);
    auto [upgraded] = co_await ws_.async_handshake(fmt::format("127.0.0.1:{}", port), target, kWsAwait);
    if (upgraded) co_return std::unexpected(failure(upgraded));
    lowest.expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    co_return std::expected<void, WsOpenError>();
  }

  asio::awaitable<std::expected<WsMessage, std::string>> read() override {
    buffer_.clear();
    auto [error, bytes] = co_await ws_.async_read(buffer_, kWsAwait);
    (void)bytes;
    if (error) co_return std::unexpected(error.message());
    WsMessage message{beast::buffers_to_string(buffer_.data()), ws_.got_binary()};
    co_return message;
  }

  asio::awaitable<std::expected<void, std::string>> write_text(std::string text) override {
    ws_.text(true);
    auto [error, bytes] = co_await ws_.async_write(asio::buffer(text), kWsAwait);
    (void)bytes;
    if (error) co_return std::unexpected(error.message());
    co_return std::expected<void, std::string>();
  }

  void abort() override {
    asio::dispatch(strand_, [this, self = shared_from_this()] {
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(ws_).close();
    });
  }

 private:
  static WsOpenError failure(const beast::error_code& error) {
    return WsOpenError{.timed_out = error == beast::error::timeout, .detail = error.message()};
  }

  asio::any_io_executor strand_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
};

}  // namespace

asio::awaitable<std::expected<std::shared_ptr<WsClientConnection>, WsOpenError>> open_loopback_ws(
    asio::any_io_executor executor, std::uint16_t port, std::string target, WsClientLimits limits) {
  auto client = std::make_shared<BeastWsClient>(asio::make_strand(executor), limits.max_message_bytes);
  auto opened = co_await client->open(port, std::move(target), limits.open_timeout);
  if (!opened) co_return std::unexpected(opened.error());
  co_return std::shared_ptr<WsClientConnection>(std::move(client));
}

}  // namespace trovalen::net
