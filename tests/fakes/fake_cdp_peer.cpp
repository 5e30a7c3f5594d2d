#include "fakes/fake_cdp_peer.h"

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
#include <boost/json.hpp>
#include <fmt/format.h>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace trovalen::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace bj = boost::json;
using tcp = asio::ip::tcp;
constexpr auto kPeerAwait = asio::as_tuple(asio::use_awaitable);

namespace {

struct Connection {
  explicit Connection(tcp::socket socket) : ws(std::move(socket)) {}
  websocket::stream<beast::tcp_stream> ws;
  std::deque<std::string> outgoing;
  bool writing = false;
  bool closed = false;
};

}  // namespace

struct FakeCdpPeer::Impl : std::enable_shared_from_this<FakeCdpPeer::Impl> {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
  Answer answer;
  mutable std::mutex mutex;
  std::vector<bj::object> requests;
  std::map<std::string, std::string> json_bodies;  // HTTP path -> body
  std::size_t connections = 0;
  std::vector<std::shared_ptr<Connection>> open;  // used on the io thread only
  std::thread thread;

  // Sends the queued frames of one connection one at a time (io thread).
  asio::awaitable<void> flush(std::shared_ptr<Connection> c) {
    if (c->writing) co_return;
    c->writing = true;
    while (!c->outgoing.empty() && !c->closed) {
      std::string frame = std::move(c->outgoing.front());
      c->outgoing.pop_front();
      c->ws.text(true);
      auto [error, n] = co_await c->ws.async_write(asio::buffer(frame), kPeerAwait);
      (void)n;
      if (error) break;
    }
    c->writing = false;
  }

  void queue(const std::shared_ptr<Connection>& c, std::vector<std::string> frames) {
    for (std::string& frame : frames) c->outgoing.push_back(std::move(frame));
    asio::co_spawn(io, flush(c), asio::detached);
  }

  // A plain GET of the debugging port's HTTP side: the body set for its path, else 404.
  asio::awaitable<void> answer_http(std::shared_ptr<Connection> c,
                                    const beast::http::request<beast::http::string_body>& request) {
    beast::http::response<beast::http::string_body> response;
    response.version(request.version());
    response.keep_alive(false);
    std::optional<std::string> body;
    {
      const std::lock_guard hold(mutex);
      if (auto found = json_bodies.find(std::string(request.target())); found != json_bodies.end())
        body = found->second;
    }
    response.result(body ? beast::http::status::ok : beast::http::status::not_found);
    response.set(beast::http::field::content_type, "application/json");
    response.body() = body.value_or("");
    response.prepare_payload();
    auto [error, n] = co_await beast::http::async_write(c->ws.next_layer(), response, kPeerAwait);
    (void)error;
    (void)n;
    beast::error_code ignored;
    c->ws.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  asio::awaitable<void> session(std::shared_ptr<Connection> c) {
    beast::flat_buffer head;
    beast::http::request<beast::http::string_body> upgrade;
    auto [read_error, read] = co_await beast::http::async_read(c->ws.next_layer(), head, upgrade, kPeerAwait);
    (void)read;
    if (read_error) co_return;
    if (!websocket::is_upgrade(upgrade)) {
      co_await answer_http(c, upgrade);
      co_return;
    }
    auto [accepted] = co_await c->ws.async_accept(upgrade, kPeerAwait);
    if (accepted) co_return;
    {
      const std::lock_guard hold(mutex);
      ++connections;
    }
    open.push_back(c);
    beast::flat_buffer buffer;
    for (;;) {
      buffer.clear();
      auto [error, n] = co_await c->ws.async_read(buffer, kPeerAwait);
      (void)n;
      if (error) break;
      const std::string text = beast::buffers_to_string(buffer.data());
      bj::error_code parse_error;
      bj::value value = bj::parse(text, parse_error);
      bj::object request;
      if (!parse_error && value.is_object()) {
        request = value.as_object();
      } else {
        request["raw"] = text;
      }
      {
        const std::lock_guard hold(mutex);
        requests.push_back(request);
      }
      std::vector<std::string> frames;
      if (answer) {
        frames = answer(request);
      } else if (const auto* id = request.if_contains("id")) {
        frames.push_back(bj::serialize(bj::object{{"id", *id}, {"result", bj::object{}}}));
      }
      queue(c, std::move(frames));
    }
    c->closed = true;
    std::erase(open, c);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kPeerAwait);
      if (error) co_return;
      asio::co_spawn(io, session(std::make_shared<Connection>(std::move(socket))), asio::detached);
    }
  }
};

FakeCdpPeer::FakeCdpPeer(Answer answer) : impl_(std::make_shared<Impl>()) {
  impl_->answer = std::move(answer);
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

FakeCdpPeer::~FakeCdpPeer() {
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

std::uint16_t FakeCdpPeer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string FakeCdpPeer::address(std::string_view id) const {
  return fmt::format("ws://127.0.0.1:{}/devtools/page/{}", port(), id);
}

void FakeCdpPeer::serve_json(std::string path, std::string body) {
  const std::lock_guard hold(impl_->mutex);
  impl_->json_bodies.insert_or_assign(std::move(path), std::move(body));
}

std::vector<bj::object> FakeCdpPeer::requests() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->requests;
}

std::size_t FakeCdpPeer::connections() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->connections;
}

void FakeCdpPeer::send(std::string frame) {
  asio::post(impl_->io, [impl = impl_, frame = std::move(frame)] {
    for (const auto& c : impl->open) impl->queue(c, {frame});
  });
}

void FakeCdpPeer::close_connections() {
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
