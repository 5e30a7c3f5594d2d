#include "fakes/fake_ws_peer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <deque>
#include <mutex>
#include <thread>

namespace trovalen::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
constexpr auto kWsPeerAwait = asio::as_tuple(asio::use_awaitable);

namespace {

struct WsPeerConnection {
  explicit WsPeerConnection(tcp::socket socket) : ws(std::move(socket)) {}
  websocket::stream<beast::tcp_stream> ws;
  std::deque<std::string> outgoing;
  bool writing = false;
  bool closed = false;
};

}  // namespace

struct FakeWsPeer::Impl {
  explicit Impl(Hooks given) : hooks(std::move(given)) {}

  Hooks hooks;
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
  mutable std::mutex mutex;
  std::size_t accepted = 0;                             // under mutex
  std::size_t open_count = 0;                           // under mutex
  std::vector<std::shared_ptr<WsPeerConnection>> open;  // io thread only
  std::thread thread;

  // Sends the queued frames of one connection one at a time.
  asio::awaitable<void> flush(std::shared_ptr<WsPeerConnection> c) {
    if (c->writing) co_return;
    c->writing = true;
    while (!c->outgoing.empty() && !c->closed) {
      std::string frame = std::move(c->outgoing.front());
      c->outgoing.pop_front();
      c->ws.text(true);
      auto [error, n] = co_await c->ws.async_write(asio::buffer(frame), kWsPeerAwait);
      (void)n;
      if (error) break;
    }
    c->writing = false;
  }

  void queue(const std::shared_ptr<WsPeerConnection>& c, Frames frames) {
    for (std::string& frame : frames) c->outgoing.push_back(std::move(frame));
    asio::co_spawn(io, flush(c), asio::detached);
  }

  asio::awaitable<void> answer_plain(std::shared_ptr<WsPeerConnection> c, unsigned version, Response plain) {
    http::response<http::string_body> response;
    response.version(version);
    response.keep_alive(false);
    response.result(plain.status);
    if (!plain.content_type.empty()) response.set(http::field::content_type, plain.content_type);
    response.body() = std::move(plain.body);
    response.prepare_payload();
    auto [error, n] = co_await http::async_write(c->ws.next_layer(), response, kWsPeerAwait);
    (void)error;
    (void)n;
    beast::error_code ignored;
    c->ws.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  asio::awaitable<void> session(std::shared_ptr<WsPeerConnection> c) {
    beast::flat_buffer buffer;
    http::request<http::string_body> upgrade;
    auto [read_error, read_bytes] = co_await http::async_read(c->ws.next_layer(), buffer, upgrade, kWsPeerAwait);
    (void)read_bytes;
    if (read_error) co_return;
    if (hooks.request) {
      const Request request{std::string(upgrade.target()), websocket::is_upgrade(upgrade)};
      if (std::optional<Response> plain = hooks.request(request)) {
        co_await answer_plain(c, upgrade.version(), std::move(*plain));
        co_return;
      }
    }
    auto [refused] = co_await c->ws.async_accept(upgrade, kWsPeerAwait);
    if (refused) co_return;
    {
      const std::lock_guard hold(mutex);
      ++accepted;
      ++open_count;
    }
    open.push_back(c);
    if (!hooks.greeting.empty()) queue(c, hooks.greeting);
    for (;;) {
      buffer.clear();
      auto [error, n] = co_await c->ws.async_read(buffer, kWsPeerAwait);
      (void)n;
      if (error) break;
      Frames answer = hooks.received(beast::buffers_to_string(buffer.data()));
      if (!answer.empty()) queue(c, std::move(answer));
    }
    c->closed = true;
    std::erase(open, c);
    const std::lock_guard hold(mutex);
    --open_count;
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kWsPeerAwait);
      if (error) co_return;
      // Each message goes out when written, as a browser's debugging port sends it.
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      asio::co_spawn(io, session(std::make_shared<WsPeerConnection>(std::move(socket))), asio::detached);
    }
  }
};

FakeWsPeer::FakeWsPeer(Hooks hooks) : impl_(std::make_shared<Impl>(std::move(hooks))) {
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

FakeWsPeer::~FakeWsPeer() {
  asio::post(impl_->io, [impl = impl_] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    for (const auto& c : impl->open) {
      c->closed = true;
      beast::get_lowest_layer(c->ws).close();
    }
  });
  // Every task ends once its socket is closed, and the thread with them.
  impl_->thread.join();
}

std::uint16_t FakeWsPeer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::size_t FakeWsPeer::accepted_connections() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->accepted;
}

std::size_t FakeWsPeer::open_connections() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->open_count;
}

void FakeWsPeer::send(std::string frame) {
  asio::post(impl_->io, [impl = impl_, frame = std::move(frame)] {
    for (const auto& c : impl->open) impl->queue(c, {frame});
  });
}

void FakeWsPeer::close_connections() {
  asio::post(impl_->io, [impl = impl_] {
    for (const auto& c : impl->open) {
      c->closed = true;
      beast::error_code ignored;
      beast::get_lowest_layer(c->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(c->ws).close();
    }
  });
}

}  // namespace trovalen::testing
