#include "overlay/server.h"

#include "async/spawn_blocking.h"
#include "overlay/file_responder.h"
#include "overlay/later_answer.h"
#include "overlay/page_channel.h"
#include "platform/tcp_peer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace trovalen::overlay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

constexpr std::chrono::seconds kWriteTimeout{30};
// A request's head (its first line and header fields) and body.
constexpr std::size_t kHeadLimit = 16 * 1024;
constexpr std::uint64_t kBodyLimit = 64 * 1024;
// After refusing a head too large, how long and how much of the rest of it is read and dropped
// before the connection closes: closing with unread bytes resets it, and the client would lose
// the answer.
constexpr std::chrono::seconds kDrainTime{2};
constexpr std::size_t kDrainBytes = 1024 * 1024;
constexpr std::size_t kEventsPerWrite = 16;

using StringResponse = http::response<http::string_body>;

void fill_head(http::response_header<>& head, const Response& response) {
  head.result(response.status);
  for (const auto& [name, value] : response.headers.fields()) head.insert(name, value);
}

struct Session {
  explicit Session(tcp::socket socket) : stream(std::move(socket)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() { stop_direct_writes(); }

  // No event goes straight onto the connection any more (before it closes: its descriptor may
  // be another connection's soon after). On the connection's strand.
  void stop_direct_writes() {
    if (direct_events) direct_events->detach_direct_writer();
    direct_events.reset();
  }
  void close_socket() {
    stop_direct_writes();
    beast::error_code ignored;
    stream.socket().close(ignored);
  }

  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  // The event stream written straight onto this connection by those who push its events.
  std::shared_ptr<EventQueue> direct_events;
};

asio::awaitable<void> write_plain(Session& session, const http::request<http::string_body>& request, Routed& routed) {
  http::response<http::string_body> out;
  out.version(request.version());
  fill_head(out.base(), routed.response);
  if (routed.response.use_static_body) {
    out.body().assign(routed.response.static_body.data(), routed.response.static_body.size());
  } else {
    out.body() = std::move(routed.response.body);
  }
  out.keep_alive(request.keep_alive());
  out.prepare_payload();
  session.stream.expires_after(kWriteTimeout);
  if (routed.head) {
    http::response_serializer<http::string_body> serializer(out);
    co_await http::async_write_header(session.stream, serializer, asio::use_awaitable);
  } else {
    co_await http::async_write(session.stream, out, asio::use_awaitable);
  }
}

asio::awaitable<void> write_file(Session& session, const http::request<http::string_body>& request, Routed& routed,
                                 const PageContext& context) {
  http::response<http::empty_body> head;
  head.version(request.version());
  fill_head(head.base(), routed.response);
  head.keep_alive(request.keep_alive());
  http::response_serializer<http::empty_body> serializer(head);
  session.stream.expires_after(kWriteTimeout);
  co_await http::async_write_header(session.stream, serializer, asio::use_awaitable);
  if (routed.head) co_return;
  auto file = routed.response.file;
  for (;;) {
    auto read = [file] { return file->read_chunk(); };
    auto chunk = co_await async::spawn_blocking(context.blocking, std::move(read));
    if (!chunk) throw std::runtime_error(chunk.error());
    if (chunk->empty()) break;
    session.stream.expires_after(kWriteTimeout);
    co_await asio::async_write(session.stream, asio::buffer(*chunk), asio::use_awaitable);
  }
}

// The keep-alive and the watchdogs of one event stream: one timer on the connection's strand,
// re-armed about once per keep-alive interval instead of once per event. After `idle` without a
// write it queues the keep-alive. It calls `stuck` (which closes the connection) when a write has
// been pending for longer than kWriteTimeout, or when the page has taken none of the data waiting
// for it for `stall`: a page that is alive but no longer reads never fills the send buffer with
// keep-alives, so the write watchdog alone would let it hold its stream slot for good.
class StreamTicker : public std::enable_shared_from_this<StreamTicker> {
 public:
  using Clock = std::chrono::steady_clock;
  using Probe = std::function<std::optional<platform::PeerReading>()>;

  StreamTicker(const asio::any_io_executor& strand, std::shared_ptr<EventQueue> queue, const StreamTimings& timings,
               Probe probe, std::function<void()> stuck)
      : timer_(strand),
        queue_(std::move(queue)),
        idle_(timings.keep_alive),
        stall_(timings.stall),
        check_every_(std::min(timings.keep_alive, timings.stall / 2)),
        probe_(std::move(probe)),
        stuck_(std::move(stuck)) {}

  void start() { arm(last_write_ + check_every_); }
  void stop() {
    stopped_ = true;
    timer_.cancel();
  }
  void writing() { writing_since_ = Clock::now(); }
  void written() {
    writing_since_.reset();
    last_write_ = Clock::now();
  }

  // Stops the ticker when the stream's writer ends, however it ends.
  struct Guard {
    std::shared_ptr<StreamTicker> ticker;
    ~Guard() { ticker->stop(); }
  };

 private:
  void arm(Clock::time_point at) {
    timer_.expires_at(at);
    timer_.async_wait([self = shared_from_this()](const beast::error_code& ec) {
      if (!ec && !self->stopped_) self->tick();
    });
  }

  void tick() {
    auto now = Clock::now();
    if ((writing_since_ && now >= *writing_since_ + kWriteTimeout) || peer_stalled(now)) {
      stuck_();
      return;
    }
    Clock::time_point next = now + check_every_;
    if (writing_since_) {
      next = std::min(next, *writing_since_ + kWriteTimeout);
    } else if (const auto last = std::max(last_write_, queue_->direct_written_at()); now >= last + idle_) {
      queue_->push_if_empty(encoded_keep_alive());
    } else {
      next = std::min(next, last + idle_);
    }
    arm(next);
  }

  // Whether data has waited for the page for `stall` while the page read none of it.
  bool peer_stalled(Clock::time_point now) {
    auto reading = probe_ ? probe_() : std::nullopt;
    if (!reading || reading->waiting == 0) {
      stalled_since_.reset();
      if (reading) last_read_ = reading->read;
      return false;
    }
    // Without the page's own count, less data waiting is the sign that it reads.
    bool progressed = reading->read ? reading->read != last_read_ : reading->waiting < last_waiting_;
    last_read_ = reading->read;
    last_waiting_ = reading->waiting;
    if (progressed || !stalled_since_) {
      stalled_since_ = now;
      return false;
    }
    return now - *stalled_since_ >= stall_;
  }

  asio::steady_timer timer_;
  std::shared_ptr<EventQueue> queue_;
  std::chrono::milliseconds idle_;
  std::chrono::milliseconds stall_;
  std::chrono::milliseconds check_every_;
  Probe probe_;
  std::function<void()> stuck_;
  Clock::time_point last_write_ = Clock::now();
  std::optional<Clock::time_point> writing_since_;
  std::optional<Clock::time_point> stalled_since_;
  std::optional<std::uint64_t> last_read_;
  std::uint64_t last_waiting_ = 0;
  bool stopped_ = false;
};

// How far the page is with reading its stream; nothing once the connection is closed.
StreamTicker::Probe reading_of(tcp::socket& socket) {
  return [&socket]() -> std::optional<platform::PeerReading> {
    if (!socket.is_open()) return std::nullopt;
    return platform::tcp_peer_reading(socket.native_handle());
  };
}

asio::awaitable<void> write_event_stream(Session& session, const http::request<http::string_body>& request,
                                         Routed& routed, const PageContext& context) {
  http::response<http::empty_body> head;
  head.version(request.version());
  fill_head(head.base(), routed.response);
  head.keep_alive(false);  // the stream owns the connection: its end is the body's end
  http::response_serializer<http::empty_body> serializer(head);
  session.stream.expires_after(kWriteTimeout);
  co_await http::async_write_header(session.stream, serializer, asio::use_awaitable);
  if (routed.head) co_return;
  auto stream = routed.response.stream;
  auto queue = stream->queue();
  // A page that goes away gives its slot back at once, not at the next heartbeat.
  auto watch_page = [&session]() -> asio::awaitable<void> {
    std::array<char, 512> ignored{};
    for (;;) {
      auto [ec, got] =
          co_await session.stream.socket().async_read_some(asio::buffer(ignored), asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
    }
  };
  auto strand = co_await asio::this_coro::executor;
  std::function<void()> close_stuck = [&session] { session.close_socket(); };
  auto ticker = std::make_shared<StreamTicker>(strand, queue, context.timings, reading_of(session.stream.socket()),
                                               std::move(close_stuck));
  // An event that finds the writer below waiting goes onto the connection from the thread that
  // pushes it (no wake-up of this strand per page); the writer sends what the socket did not take.
  session.direct_events = queue;
  queue->attach_direct_writer([socket = session.stream.socket().native_handle()](std::string_view bytes) {
    return platform::tcp_send_now(socket, bytes);
  });
  struct DirectWritesGuard {
    Session& session;
    ~DirectWritesGuard() { session.stop_direct_writes(); }
  } direct_writes{session};
  auto send_events = [&session, queue, ticker]() -> asio::awaitable<void> {
    StreamTicker::Guard stop_ticker{ticker};
    ticker->start();
    try {
      std::vector<SharedEvent> batch;
      std::vector<asio::const_buffer> buffers;
      for (;;) {
        auto next = co_await queue->next();
        if (next.kind == EventQueue::Next::Kind::end) co_return;
        // Events already waiting go out in the same write.
        batch.assign(1, std::move(next.event));
        while (batch.size() < kEventsPerWrite) {
          SharedEvent more = queue->try_next();
          if (!more) break;
          batch.push_back(std::move(more));
        }
        buffers.clear();
        for (const auto& event : batch) buffers.push_back(asio::buffer(event->sse));
        ticker->writing();
        co_await asio::async_write(session.stream, buffers, asio::use_awaitable);
        ticker->written();
      }
    } catch (const std::exception&) {
      // The page is gone.
    }
  };
  session.stream.expires_never();
  co_await (watch_page() || send_events());
}

// A WebSocket keeps its connection with its own timeouts (pings when the page is silent, which a
// browser answers): the connection's own deadline, set while the request was read, goes. Left
// running, it cut every page's stream a minute after it opened, and each page then came back two
// seconds later and drew itself whole again from a fresh snapshot.
void watch_with_websocket_timeouts(websocket::stream<beast::tcp_stream>& socket) {
  beast::get_lowest_layer(socket).expires_never();
  socket.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
}

asio::awaitable<void> relay_websocket(Session& session, const http::request<http::string_body>& request, Routed& routed,
                                      const PageContext& context) {
  std::shared_ptr<ActiveStream> stream = routed.response.stream;
  websocket::stream<beast::tcp_stream> socket(std::move(session.stream));
  socket.read_message_max(1024);
  watch_with_websocket_timeouts(socket);
  co_await socket.async_accept(request, asio::use_awaitable);
  auto queue = stream->queue();
  auto read_page = [&socket]() -> asio::awaitable<void> {
    try {
      beast::flat_buffer incoming;
      for (;;) {
        co_await socket.async_read(incoming, asio::use_awaitable);
        incoming.clear();  // pages have nothing to say on a stream
      }
    } catch (const std::exception&) {
      // A close frame, an oversized message or a lost connection ends the relay.
    }
  };
  auto strand = co_await asio::this_coro::executor;
  std::function<void()> close_stuck = [&socket] {
    beast::error_code ignored;
    beast::get_lowest_layer(socket).socket().close(ignored);
  };
  auto ticker = std::make_shared<StreamTicker>(
      strand, queue, context.timings, reading_of(beast::get_lowest_layer(socket).socket()), std::move(close_stuck));
  auto send_events = [&socket, queue, ticker]() -> asio::awaitable<void> {
    StreamTicker::Guard stop_ticker{ticker};
    ticker->start();
    try {
      for (;;) {
        auto next = co_await queue->next();
        if (next.kind == EventQueue::Next::Kind::end) {
          co_await socket.async_close(websocket::close_reason{}, asio::use_awaitable);
          co_return;
        }
        socket.text(true);
        ticker->writing();
        co_await socket.async_write(asio::buffer(next.event->socket_text), asio::use_awaitable);
        ticker->written();
      }
    } catch (const std::exception&) {
      // The page is gone: nothing is retried.
    }
  };
  co_await (read_page() || send_events());
}

// A WebSocket stream whose page also talks: its text messages go to the page's channel, and the
// heartbeat keeps its own beat whatever else is sent.
asio::awaitable<void> relay_page_channel(Session& session, const http::request<http::string_body>& request,
                                         Routed& routed, const PageContext& context) {
  std::shared_ptr<ActiveStream> stream = routed.response.stream;
  std::shared_ptr<PageChannel> channel = routed.response.channel;
  websocket::stream<beast::tcp_stream> socket(std::move(session.stream));
  socket.read_message_max(channel->max_message_bytes());
  watch_with_websocket_timeouts(socket);
  co_await socket.async_accept(request, asio::use_awaitable);
  auto queue = stream->queue();
  auto period = context.timings.keep_alive;
  bool ended = false;
  auto end_once = [&ended, channel] {
    if (!std::exchange(ended, true)) channel->on_end();
  };
  auto read_page = [&socket, channel]() -> asio::awaitable<void> {
    try {
      beast::flat_buffer incoming;
      for (;;) {
        co_await socket.async_read(incoming, asio::use_awaitable);
        if (socket.got_text()) channel->on_text(beast::buffers_to_string(incoming.data()));
        incoming.clear();  // binary messages are ignored
      }
    } catch (const std::exception&) {
      // A close message, an oversized message or a lost connection ends the relay.
    }
  };
  auto send_events = [&socket, queue, period, &end_once]() -> asio::awaitable<void> {
    try {
      auto beat = std::chrono::steady_clock::now() + period;
      for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(beat - std::chrono::steady_clock::now());
        auto next = co_await queue->next(std::max(left, std::chrono::milliseconds(0)));
        if (next.kind == EventQueue::Next::Kind::end) {
          end_once();
          co_await socket.async_close(websocket::close_reason{}, asio::use_awaitable);
          co_return;
        }
        if (next.kind == EventQueue::Next::Kind::keep_alive) {
          if (std::chrono::steady_clock::now() < beat) continue;
          beat += period;
        }
        socket.text(true);
        // Encoded once when it was made: every page's connection writes the same text.
        const SharedEvent event = std::move(next.event);
        co_await socket.async_write(asio::buffer(event->socket_text), asio::use_awaitable);
      }
    } catch (const std::exception&) {
      // The page is gone: nothing is retried.
    }
  };
  co_await (read_page() || send_events());
  end_once();
}

// A request head over kHeadLimit: 414 when its first line (the target) did not fit in it, 431 when
// the header fields did not; then the connection closes (what follows the head cannot be found).
// The parser takes the first line and each whole field out of the buffer as they arrive: once it
// has read the target, what is left may be a single field too long to hold a line end.
asio::awaitable<void> refuse_oversized_head(Session& session, bool target_read) {
  const auto received = session.buffer.cdata();
  const std::string_view head(static_cast<const char*>(received.data()), std::min(received.size(), kHeadLimit));
  const bool line_fits = target_read || head.find("\r\n") != std::string_view::npos;
  StringResponse out{line_fits ? http::status::request_header_fields_too_large : http::status::uri_too_long, 11};
  out.set(http::field::content_type, "text/plain; charset=utf-8");
  out.set(http::field::cache_control, "no-store");
  out.body() = line_fits ? "En-têtes de la demande trop longs." : "Adresse demandée trop longue.";
  out.keep_alive(false);
  out.prepare_payload();
  session.stream.expires_after(kWriteTimeout);
  co_await http::async_write(session.stream, out, asio::use_awaitable);
  beast::error_code ignored;
  session.stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  session.stream.expires_after(kDrainTime);
  std::array<char, 4096> dropped{};
  for (std::size_t drained = 0; drained < kDrainBytes;) {
    auto [ec, got] =
        co_await session.stream.async_read_some(asio::buffer(dropped), asio::as_tuple(asio::use_awaitable));
    if (ec) break;
    drained += got;
  }
}

asio::awaitable<void> run_session(std::shared_ptr<Session> session, std::unique_ptr<ConnectionTable::Entry> entry,
                                  std::uint16_t port, PageContext context) {
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeadLimit);
    parser.body_limit(kBodyLimit);
    session->stream.expires_after(context.timings.idle_connection);
    // Until a whole request head arrived, this connection is the first to go when room is needed.
    entry->idle();
    auto [read_error, read_bytes] =
        co_await http::async_read(session->stream, session->buffer, parser, asio::as_tuple(asio::use_awaitable));
    entry->busy();
    if (read_error == http::error::header_limit) {
      co_await refuse_oversized_head(*session, !parser.get().target().empty());
      co_return;
    }
    if (read_error) throw boost::system::system_error(read_error);
    http::request<http::string_body> request = parser.release();

    Request ours;
    ours.method = std::string(request.method_string());
    ours.target = std::string(request.target());
    for (const auto& field : request) ours.headers.add(std::string(field.name_string()), std::string(field.value()));
    ours.websocket_upgrade = websocket::is_upgrade(request);

    Routed routed = handle_request(ours, port, context);
    if (auto later = routed.response.later) {
      // Awaited, never waited for: this network thread serves other requests meanwhile.
      Response answered = not_found_text("Introuvable.");
      try {
        Response given = co_await later->answer();
        answered = std::move(given);
      } catch (const std::exception&) {
        answered = not_found_text("Introuvable.");
      }
      // An event stream is no later answer.
      if (answered.stream) answered = not_found_text("Introuvable.");
      answered.later.reset();
      if (answered.file_request) {
        routed.response = std::move(answered);
      } else {
        settle_file(routed, std::move(answered));
      }
    }
    if (auto file_request = routed.response.file_request) {
      // Opening may wait on the disk: never on the network threads.
      auto open = [file_request] { return serve_file(*file_request); };
      Response opened = co_await async::spawn_blocking(context.blocking, open);
      if (opened.status == 404 && file_request->fetch_missing) {
        // A file the route can fetch: brought into place, then opened once more.
        bool fetched = false;
        try {
          fetched = co_await file_request->fetch_missing();
        } catch (const std::exception&) {
          fetched = false;
        }
        if (fetched) {
          // Named first: GCC 12 loses a co_await result assigned straight to an existing object.
          Response reopened = co_await async::spawn_blocking(context.blocking, open);
          opened = std::move(reopened);
        }
      }
      settle_file(routed, std::move(opened));
    }
    if (routed.response.stream) {
      if (routed.websocket_twin && routed.response.channel) {
        co_await relay_page_channel(*session, request, routed, context);
      } else if (routed.websocket_twin) {
        co_await relay_websocket(*session, request, routed, context);
      } else {
        co_await write_event_stream(*session, request, routed, context);
      }
      break;
    }
    // A "/ws" route whose answer is no event stream (404, 503) is answered as plain HTTP.
    if (routed.response.file) {
      co_await write_file(*session, request, routed, context);
    } else {
      co_await write_plain(*session, request, routed);
    }
    if (!request.keep_alive() || routed.websocket_twin) break;
  }
  beast::error_code ignored;
  session->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

}  // namespace

BindError socket_error(const boost::system::error_code& error) {
  BindError out{.text = error.message(), .address_in_use = error == asio::error::address_in_use, .code = error.value()};
  if (out.address_in_use) {
    out.kind = SocketFailure::address_in_use;
  } else if (error == asio::error::access_denied || error == asio::error::no_permission ||
             error == boost::system::errc::permission_denied || error == boost::system::errc::operation_not_permitted) {
    out.kind = SocketFailure::access_denied;
  } else if (error == boost::system::errc::address_not_available) {
    out.kind = SocketFailure::address_unavailable;
  } else if (error == asio::error::no_descriptors || error == boost::system::errc::too_many_files_open_in_system) {
    out.kind = SocketFailure::no_descriptors;
  } else if (error == asio::error::no_buffer_space || error == asio::error::no_memory) {
    out.kind = SocketFailure::no_memory;
  } else if (error == asio::error::network_down || error == asio::error::network_unreachable) {
    out.kind = SocketFailure::network_down;
  }
  return out;
}

struct Listener::Impl {
  explicit Impl(asio::any_io_executor executor) : acceptor(executor) {}
  tcp::acceptor acceptor;
};

std::expected<Listener, BindError> Listener::bind(asio::any_io_executor executor, std::string_view address,
                                                  std::uint16_t port) {
  beast::error_code ec;
  auto ip = asio::ip::make_address(std::string(address), ec);
  if (ec) return std::unexpected(socket_error(ec));
  auto impl = std::make_shared<Impl>(std::move(executor));
  tcp::endpoint endpoint(ip, port);
  auto fail = [&](const beast::error_code& error) { return std::unexpected(socket_error(error)); };
  impl->acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail(ec);
  if (ip.is_v6()) impl->acceptor.set_option(asio::ip::v6_only(true), ec);
#ifndef _WIN32
  // The connections that the instance before this one closed keep the port in TIME_WAIT for a
  // minute, longer than the retries wait: without this a restart loses its overlays. POSIX still
  // refuses a second listener on the port; Windows would let another program take it, and its
  // TIME_WAIT does not block a listener anyway.
  impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
#endif
  impl->acceptor.bind(endpoint, ec);
  if (ec) return fail(ec);
  impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec);
  return Listener(std::move(impl));
}

std::expected<std::string, BindError> Listener::local_address() const {
  beast::error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  if (ec) return std::unexpected(socket_error(ec));
  return endpoint.address().to_string();
}

std::uint16_t Listener::port() const {
  beast::error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

namespace {

// Accepting failed for want of descriptors (or of kernel memory): the connection waits in the
// backlog and the next attempt would fail at once, so retrying straight away spins a core.
bool lacks_descriptors(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

}  // namespace

asio::awaitable<std::optional<BindError>> Listener::serve(PageContext context, async::CancellationToken token) {
  auto impl = impl_;
  std::uint16_t port = this->port();
  auto executor = co_await asio::this_coro::executor;
  if (!context.connections) context.connections = std::make_shared<ConnectionTable>();
  std::shared_ptr<ConnectionTable> connections = context.connections;
  auto stop = token.on_cancel([impl, executor] {
    asio::post(executor, [impl] {
      beast::error_code ignored;
      impl->acceptor.close(ignored);
    });
  });
  for (;;) {
    if (token.is_cancelled()) co_return std::nullopt;
    auto strand = asio::make_strand(executor);
    tcp::socket socket(strand);
    connections->accepting();
    beast::error_code ec;
    if (connections->out_of_descriptors_for_testing()) {
      ec = asio::error::no_descriptors;
    } else {
      auto [accepted] = co_await impl->acceptor.async_accept(socket, asio::as_tuple(asio::use_awaitable));
      ec = accepted;
    }
    if (token.is_cancelled()) co_return std::nullopt;
    if (ec) {
      if (ec == asio::error::operation_aborted) co_return std::nullopt;
      // A connection reset before it was taken: go on serving.
      if (ec == asio::error::connection_aborted) continue;
      if (lacks_descriptors(ec)) {
        // Make room (the connection idle longest goes), then wait a little before accepting again.
        connections->out_of_descriptors();
        bool waited = co_await async::sleep_for(token, connections->settings().accept_pause);
        if (!waited) co_return std::nullopt;
        continue;
      }
      co_return socket_error(ec);
    }
    // Events are small writes that must leave at once: no waiting to coalesce them with the next.
    beast::error_code no_delay_error;
    socket.set_option(tcp::no_delay(true), no_delay_error);
    auto session = std::make_shared<Session>(std::move(socket));
    auto close = [session, strand] { asio::post(strand, [session] { session->close_socket(); }); };
    std::unique_ptr<ConnectionTable::Entry> entry = connections->admit(close);
    if (!entry) {
      // At the cap with every connection busy: this one is turned away.
      session->close_socket();
      continue;
    }
    // The connection closes when the server stops.
    auto close_on_stop = std::make_shared<async::CancelRegistration>();
    *close_on_stop = token.on_cancel(close);
    asio::co_spawn(strand, run_session(session, std::move(entry), port, context), [close_on_stop](std::exception_ptr) {
      // A connection that fails (the page went away, a bad request) ends alone.
    });
  }
}

}  // namespace trovalen::overlay
