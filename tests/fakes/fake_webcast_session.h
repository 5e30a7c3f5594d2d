// The fake webcast service's WebSocket session over one kind of stream: the upgrade request (or
// its refusal), then a read loop that records what the client sends and a write loop that carries
// out the test's commands. Included only by the plain and the TLS files.
#pragma once

#include "fakes/fake_webcast_server_impl.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

template <class Ws>
asio::awaitable<void> FakeWebcastServer::Impl::read_loop(std::shared_ptr<Ws> ws,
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

template <class Ws>
asio::awaitable<void> FakeWebcastServer::Impl::write_loop(std::shared_ptr<Ws> ws,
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
      case CommandKind::push_first_part: {
        // The first fragment of a binary message whose end never follows.
        ws->binary(true);
        auto [error, size] = co_await ws->async_write_some(false, asio::buffer(command.data), kAwait);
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

// The header lines of a request head ("name: value", in order, the request line left out).
inline std::vector<std::pair<std::string, std::string>> header_lines(std::string_view head) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::size_t start = head.find("\r\n");
  while (start != std::string_view::npos) {
    start += 2;
    const std::size_t end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
    const std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos) {
      break;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    lines.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    start = end;
  }
  return lines;
}

template <class Stream>
asio::awaitable<void> FakeWebcastServer::Impl::serve(Stream stream, std::string server_name) {
  // The header lines are recorded from the bytes as they came: the parsed request keeps the lines
  // of one name together, which would hide the order the client sent them in.
  std::string head;
  auto [head_error, head_size] =
      co_await asio::async_read_until(stream, asio::dynamic_buffer(head), "\r\n\r\n", kAwait);
  if (head_error) {
    co_return;
  }
  beast::flat_buffer buffer;
  buffer.commit(asio::buffer_copy(buffer.prepare(head.size()), asio::buffer(head)));
  http::request<http::string_body> request;
  auto [read_error, read_size] = co_await http::async_read(stream, buffer, request, kAwait);
  if (read_error) {
    co_return;
  }
  FakeWsHandshake handshake;
  handshake.target = std::string(request.target());
  handshake.headers = header_lines(std::string_view(head).substr(0, head_size));
  handshake.server_name = std::move(server_name);
  // Noted before the answer goes out: a client that saw its upgrade answered finds it recorded.
  std::size_t noted = 0;
  note([&] {
    noted = handshakes.size();
    handshakes.push_back(handshake);
  });
  if (options.refuse_upgrade_status != 0) {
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
    co_return;
  }
  auto state = std::make_shared<ConnectionState>(io);
  state->id = ++next_id;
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
    handshakes[noted].connection = state->id;
    ++accepted;
  });
  asio::co_spawn(io, write_loop(ws, state), asio::detached);
  co_await read_loop(ws, state);
}

}  // namespace trovalen::testing
