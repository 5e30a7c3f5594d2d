#include "fakes/fake_webcast_server.h"

#include "base/text.h"
#include "fakes/fake_webcast_server_impl.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/beast/core/error.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace trovalen::testing {

std::vector<std::string> FakeWsHandshake::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) {
      out.push_back(value);
    }
  }
  return out;
}

asio::awaitable<void> FakeWebcastServer::Impl::accept_loop() {
  for (;;) {
    auto [error, socket] = co_await acceptor->async_accept(kAwait);
    if (error) {
      co_return;
    }
    boost::beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (tls) {
      asio::co_spawn(io, serve_tls(std::move(socket)), asio::detached);
    } else {
      asio::co_spawn(io, serve_plain(std::move(socket)), asio::detached);
    }
  }
}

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

void FakeWebcastServer::push_first_part(std::string bytes, std::size_t connection) {
  impl_->enqueue(connection, Impl::Command{Impl::CommandKind::push_first_part, std::move(bytes)});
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
