#include "fakes/fake_webcast_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace trovalen::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr auto kLongWait = std::chrono::hours(24);

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::vector<std::string> FakeWsHandshake::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) {
      out.push_back(value);
    }
  }
  return out;
}

struct FakeWebcastServer::Impl {
  enum class CommandKind { push_binary, push_text, close };

  struct Command {
    CommandKind kind = CommandKind::push_binary;
    std::string data;
  };

  // The fake's side of one accepted connection; touched on the fake's thread only.
  struct ConnectionState {
    explicit ConnectionState(asio::io_context& io) : wake(io), stall_wake(io) {}
    std::size_t id = 0;
    std::deque<Command> commands;
    asio::steady_timer wake;        // cancelled when a command arrives or the connection ends
    asio::steady_timer stall_wake;  // cancelled when reading resumes or the connection ends
    bool stalled = false;
    bool ended = false;
    std::function<void()> drop;
  };

  FakeWebcastServerOptions options;
  FakeCertificates certificates;
  asio::io_context io;
  std::optional<asio::ssl::context> tls;
  std::optional<tcp::acceptor> acceptor;
  std::uint16_t port = 0;
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<FakeWsHandshake> handshakes;
  std::vector<FakeWsMessage> messages;
  std::size_t accepted = 0;
  std::size_t closed = 0;
  std::map<std::size_t, std::shared_ptr<ConnectionState>> connections;  // fake thread only
  std::atomic<std::size_t> next_id{0};

  void note(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    changed.notify_all();
  }

  template <class Stream>
  asio::awaitable<void> read_loop(std::shared_ptr<websocket::stream<Stream>> ws,
                                  std::shared_ptr<ConnectionState> state) {
    for (;;) {
      while (state->stalled && !state->ended) {
        state->stall_wake.expires_after(kLongWait);
        co_await state->stall_wake.async_wait(kAwait);
      }
      if (state->ended) {
        break;
      }
      beast::flat_buffer buffer;
      auto [error, size] = co_await ws->async_read(buffer, kAwait);
      if (error) {
        break;
      }
      FakeWsMessage message;
      message.connection = state->id;
      message.binary = ws->got_binary();
      message.data = beast::buffers_to_string(buffer.data());
      message.at = std::chrono::steady_clock::now();
      note([&] { messages.push_back(std::move(message)); });
    }
    state->ended = true;
    state->wake.cancel();
    state->stall_wake.cancel();
    note([&] { ++closed; });
  }

  template <class Stream>
  asio::awaitable<void> write_loop(std::shared_ptr<websocket::stream<Stream>> ws,
                                   std::shared_ptr<ConnectionState> state) {
    for (;;) {
      while (state->commands.empty() && !state->ended) {
        state->wake.expires_after(kLongWait);
        co_await state->wake.async_wait(kAwait);
      }
      if (state->ended) {
        co_return;
      }
      Command command = std::move(state->commands.front());
      state->commands.pop_front();
      switch (command.kind) {
        case CommandKind::push_binary:
        case CommandKind::push_text: {
          ws->binary(command.kind == CommandKind::push_binary);
          auto [error, size] = co_await ws->async_write(asio::buffer(command.data), kAwait);
          if (error) {
            co_return;
          }
          break;
        }
        case CommandKind::close: {
          auto [error] = co_await ws->async_close(websocket::close_code::normal, kAwait);
          if (error) {
            co_return;
          }
          break;
        }
      }
    }
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream stream, std::string server_name) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    auto [read_error, read_size] = co_await http::async_read(stream, buffer, request, kAwait);
    if (read_error) {
      co_return;
    }
    FakeWsHandshake handshake;
    handshake.target = std::string(request.target());
    for (const auto& field : request) {
      handshake.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    handshake.server_name = std::move(server_name);
    if (options.refuse_upgrade_status != 0) {
      note([&] { handshakes.push_back(std::move(handshake)); });
      http::response<http::string_body> refusal{static_cast<http::status>(options.refuse_upgrade_status), 11};
      refusal.body() = "refused";
      refusal.keep_alive(false);
      refusal.prepare_payload();
      co_await http::async_write(stream, refusal, kAwait);
      co_return;
    }
    auto ws = std::make_shared<websocket::stream<Stream>>(std::move(stream));
    auto [accept_error] = co_await ws->async_accept(request, kAwait);
    if (accept_error) {
      note([&] { handshakes.push_back(std::move(handshake)); });
      co_return;
    }
    auto state = std::make_shared<ConnectionState>(io);
    state->id = ++next_id;
    handshake.connection = state->id;
    state->drop = [weak = std::weak_ptr(ws)] {
      if (auto strong = weak.lock()) {
        beast::error_code ignored;
        beast::get_lowest_layer(*strong).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(*strong).socket().close(ignored);
      }
    };
    for (const auto& bytes : options.greeting) {
      state->commands.push_back(Impl::Command{Impl::CommandKind::push_binary, bytes});
    }
    connections[state->id] = state;
    note([&] {
      handshakes.push_back(std::move(handshake));
      ++accepted;
    });
    asio::co_spawn(io, write_loop(ws, state), asio::detached);
    co_await read_loop(ws, state);
  }

  asio::awaitable<void> serve_tls(tcp::socket socket) {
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

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor->async_accept(kAwait);
      if (error) {
        co_return;
      }
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      if (tls) {
        asio::co_spawn(io, serve_tls(std::move(socket)), asio::detached);
      } else {
        asio::co_spawn(io, serve(beast::tcp_stream(std::move(socket)), std::string()), asio::detached);
      }
    }
  }

  // Runs `action` on the fake's thread with the state of one connection (0: the latest).
  void with_connection(std::size_t connection, std::function<void(ConnectionState&)> action) {
    asio::post(io, [this, connection, action = std::move(action)] {
      if (connections.empty()) {
        return;
      }
      auto found = connection == 0 ? std::prev(connections.end()) : connections.find(connection);
      if (found != connections.end()) {
        action(*found->second);
      }
    });
  }

  void enqueue(std::size_t connection, Command command) {
    with_connection(connection, [command = std::move(command)](ConnectionState& state) mutable {
      state.commands.push_back(std::move(command));
      state.wake.cancel();
    });
  }
};

FakeWebcastServer::FakeWebcastServer(FakeWebcastServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    if (!impl_->options.certificates) {
      impl_->options.certificates = FakeCertificates::generate({"localhost"}, {"127.0.0.1", "::1"});
    }
    impl_->certificates = *impl_->options.certificates;
    impl_->tls.emplace(asio::ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(impl_->certificates.leaf_pem));
    impl_->tls->use_private_key(asio::buffer(impl_->certificates.leaf_key_pem), asio::ssl::context::pem);
  }
  tcp::acceptor& acceptor = impl_->acceptor.emplace(impl_->io);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol());
  if (impl_->options.receive_buffer_bytes > 0) {
    // Set before listening so that accepted connections inherit it (and their window scale).
    acceptor.set_option(asio::socket_base::receive_buffer_size(impl_->options.receive_buffer_bytes));
  }
  acceptor.bind(endpoint);
  acceptor.listen();
  impl_->port = acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

FakeWebcastServer::~FakeWebcastServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t FakeWebcastServer::ws_port() const { return impl_->port; }

std::string FakeWebcastServer::ws_url(std::string_view path, std::string_view host) const {
  return fmt::format("{}://{}:{}{}", impl_->options.tls ? "wss" : "ws", host, impl_->port, path);
}

const std::string& FakeWebcastServer::root_pem() const { return impl_->certificates.root_pem; }

std::vector<FakeWsHandshake> FakeWebcastServer::handshakes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->handshakes;
}

std::vector<FakeWsMessage> FakeWebcastServer::messages() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->messages;
}

std::size_t FakeWebcastServer::connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

std::size_t FakeWebcastServer::closed_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->closed;
}

bool FakeWebcastServer::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->accepted >= count; });
}

bool FakeWebcastServer::wait_for_messages(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->messages.size() >= count; });
}

bool FakeWebcastServer::wait_for_closed(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->closed >= count; });
}

void FakeWebcastServer::push(std::string bytes, std::size_t connection) {
  impl_->enqueue(connection, Impl::Command{Impl::CommandKind::push_binary, std::move(bytes)});
}

void FakeWebcastServer::push_text(std::string text, std::size_t connection) {
  impl_->enqueue(connection, Impl::Command{Impl::CommandKind::push_text, std::move(text)});
}

void FakeWebcastServer::close(std::size_t connection) {
  impl_->enqueue(connection, Impl::Command{Impl::CommandKind::close, {}});
}

void FakeWebcastServer::drop(std::size_t connection) {
  // At once, ahead of queued messages: a dropped connection is not an orderly end.
  impl_->with_connection(connection, [](Impl::ConnectionState& state) { state.drop(); });
}

void FakeWebcastServer::stall(bool stalled, std::size_t connection) {
  impl_->with_connection(connection, [stalled](Impl::ConnectionState& state) {
    state.stalled = stalled;
    state.stall_wake.cancel();
  });
}

}  // namespace trovalen::testing
