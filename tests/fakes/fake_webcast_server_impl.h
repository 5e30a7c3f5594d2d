// What the fake webcast service's files share: its state and the declarations of its tasks. The
// WebSocket session is a template over the stream (fake_webcast_session.h), instantiated once for
// plain connections (fake_webcast_server_plain.cpp) and once for TLS ones
// (fake_webcast_server_tls.cpp), so that the two heavy instantiations build side by side.
#pragma once

#include "fakes/fake_webcast_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

struct FakeWebcastServer::Impl {
  static constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
  static constexpr auto kLongWait = std::chrono::hours(24);

  enum class CommandKind { push_binary, push_text, push_first_part, close };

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

  asio::awaitable<void> accept_loop();
  // One accepted connection: the upgrade, then its read and write loops.
  asio::awaitable<void> serve_plain(tcp::socket socket);
  asio::awaitable<void> serve_tls(tcp::socket socket);

  // The WebSocket session over one kind of stream (fake_webcast_session.h).
  template <class Stream>
  asio::awaitable<void> serve(Stream stream, std::string server_name);
  template <class Ws>
  asio::awaitable<void> read_loop(std::shared_ptr<Ws> ws, std::shared_ptr<ConnectionState> state);
  template <class Ws>
  asio::awaitable<void> write_loop(std::shared_ptr<Ws> ws, std::shared_ptr<ConnectionState> state);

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

}  // namespace trovalen::testing
