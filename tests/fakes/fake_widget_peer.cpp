#include "fakes/fake_widget_peer.h"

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
#include <boost/beast/websocket/stream.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <charconv>
#include <deque>
#include <mutex>
#include <thread>

namespace trovalen::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace bj = boost::json;
using tcp = asio::ip::tcp;
constexpr auto kWidgetPeerAwait = asio::as_tuple(asio::use_awaitable);

namespace {

struct WidgetPeerConnection {
  explicit WidgetPeerConnection(tcp::socket socket) : ws(std::move(socket)) {}
  websocket::stream<beast::tcp_stream> ws;
  std::deque<std::string> outgoing;
  bool writing = false;
  bool closed = false;
};

// "42<id>[name, params]"; nothing when the frame is no acknowledged event.
std::optional<FakeWidgetPeer::Question> read_question(std::string_view text) {
  if (!text.starts_with("42")) return std::nullopt;
  text.remove_prefix(2);
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  FakeWidgetPeer::Question question;
  std::from_chars(text.data(), text.data() + digits, question.id);
  bj::error_code error;
  const bj::value event = bj::parse(text.substr(digits), error);
  if (error || !event.is_array() || event.as_array().empty() || !event.as_array()[0].is_string()) return std::nullopt;
  question.name = std::string(event.as_array()[0].as_string());
  if (event.as_array().size() > 1) question.params = event.as_array()[1];
  return question;
}

}  // namespace

struct FakeWidgetPeer::Impl : std::enable_shared_from_this<FakeWidgetPeer::Impl> {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
  Answer answer;
  Join join = Join::accept;
  mutable std::mutex mutex;
  std::vector<std::string> frames;
  std::vector<Question> questions;
  std::vector<std::string> targets;
  std::vector<std::shared_ptr<WidgetPeerConnection>> open;  // io thread only
  std::size_t open_count = 0;                               // under mutex
  std::thread thread;

  asio::awaitable<void> flush(std::shared_ptr<WidgetPeerConnection> c) {
    if (c->writing) co_return;
    c->writing = true;
    while (!c->outgoing.empty() && !c->closed) {
      std::string frame = std::move(c->outgoing.front());
      c->outgoing.pop_front();
      c->ws.text(true);
      auto [error, n] = co_await c->ws.async_write(asio::buffer(frame), kWidgetPeerAwait);
      (void)n;
      if (error) break;
    }
    c->writing = false;
  }

  void queue(const std::shared_ptr<WidgetPeerConnection>& c, std::vector<std::string> out) {
    for (std::string& frame : out) c->outgoing.push_back(std::move(frame));
    asio::co_spawn(io, flush(c), asio::detached);
  }

  asio::awaitable<void> session(std::shared_ptr<WidgetPeerConnection> c) {
    beast::flat_buffer buffer;
    http::request<http::string_body> upgrade;
    auto [read_error, read_bytes] = co_await http::async_read(c->ws.next_layer(), buffer, upgrade, kWidgetPeerAwait);
    (void)read_bytes;
    if (read_error) co_return;
    {
      const std::lock_guard hold(mutex);
      targets.emplace_back(upgrade.target());
    }
    auto [accepted] = co_await c->ws.async_accept(upgrade, kWidgetPeerAwait);
    if (accepted) co_return;
    {
      const std::lock_guard hold(mutex);
      ++open_count;
    }
    open.push_back(c);
    queue(c, {R"(0{"sid":"fake","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})"});
    for (;;) {
      buffer.clear();
      auto [error, n] = co_await c->ws.async_read(buffer, kWidgetPeerAwait);
      (void)n;
      if (error) break;
      const std::string text = beast::buffers_to_string(buffer.data());
      std::optional<Question> question = read_question(text);
      {
        const std::lock_guard hold(mutex);
        frames.push_back(text);
        if (question) questions.push_back(*question);
      }
      if (text == "40") {
        if (join == Join::accept) queue(c, {R"(40{"sid":"fake-ns"})"});
        if (join == Join::refuse) queue(c, {R"(44{"message":"refusé"})"});
        continue;
      }
      if (!question) continue;
      if (answer) {
        queue(c, answer(*question));
      } else {
        queue(c, {ack(question->id, bj::array{bj::object{{"data", bj::array{}}}})});
      }
    }
    c->closed = true;
    std::erase(open, c);
    const std::lock_guard hold(mutex);
    --open_count;
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(kWidgetPeerAwait);
      if (error) co_return;
      asio::co_spawn(io, session(std::make_shared<WidgetPeerConnection>(std::move(socket))), asio::detached);
    }
  }
};

FakeWidgetPeer::FakeWidgetPeer(Answer answer, Join join) : impl_(std::make_shared<Impl>()) {
  impl_->answer = std::move(answer);
  impl_->join = join;
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

FakeWidgetPeer::~FakeWidgetPeer() {
  asio::post(impl_->io, [impl = impl_] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    for (const auto& c : impl->open) {
      c->closed = true;
      beast::get_lowest_layer(c->ws).close();
    }
  });
  impl_->thread.join();
}

std::uint16_t FakeWidgetPeer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string FakeWidgetPeer::ack(std::uint64_t id, const bj::value& args) {
  return fmt::format("43{}{}", id, bj::serialize(args));
}

std::vector<std::string> FakeWidgetPeer::frames() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->frames;
}

std::vector<FakeWidgetPeer::Question> FakeWidgetPeer::questions() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->questions;
}

std::vector<std::string> FakeWidgetPeer::targets() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->targets;
}

std::size_t FakeWidgetPeer::open_connections() const {
  const std::lock_guard hold(impl_->mutex);
  return impl_->open_count;
}

void FakeWidgetPeer::send(std::string frame) {
  asio::post(impl_->io, [impl = impl_, frame = std::move(frame)] {
    for (const auto& c : impl->open) impl->queue(c, {frame});
  });
}

void FakeWidgetPeer::close_connections() {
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
