// The upgrade, the read loop with its acknowledgements and the heartbeat, on one strand per
// connection. Beast itself is instantiated in the transports (ws_transport_plain.cpp,
// ws_transport_tls.cpp).
#include "core/zeza_client_websocket.h"

#include "async/cancellation_token.h"
#include "async/deadline.h"
#include "async/semaphore.h"
#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "core/envelope.h"
#include "core/internal/blocking_pool.h"
#include "core/internal/ws_transport.h"
#include "core/protocol.h"
#include "core/webcast_event.h"
#include "net/http_clients.h"
#include "net/name_resolver.h"
#include "net/network_stop.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/error.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace castwell {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
namespace p = protocol;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::any_io_executor>;

namespace {

constexpr auto log = trovalen::logging::logger<"castwell::core::zeza_client_websocket">;

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// What the read loop and the heartbeat share: the transport, the write lock (the write half is
// held for one whole send), and the signal that the connection is over.
struct Connection {
  explicit Connection(Strand executor) : strand(std::move(executor)), resolver(strand) {}

  // Ends the connection at once: the pending read and write fail, the heartbeat stops waiting.
  void abort() {
    aborted = true;
    resolver.cancel();
    if (transport) {
      transport->abort();
    }
    ended.cancel();
  }

  Strand strand;
  trovalen::net::NameResolver resolver;
  std::optional<ssl::context> tls;
  std::unique_ptr<internal::WsTransport> transport;
  trovalen::async::Semaphore write_lock{1};
  trovalen::async::CancellationToken ended;
  bool aborted = false;
  bool set_up_done = false;
};

// A closer for the client's stop record: ends the connection on its strand.
std::function<void()> closer_of(const std::shared_ptr<Connection>& connection) {
  return [weak = std::weak_ptr<Connection>(connection)] {
    if (auto strong = weak.lock()) {
      asio::post(strong->strand, [strong] { strong->abort(); });
    }
  };
}

bool valid_header_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

bool valid_target(std::string_view target) {
  return !target.empty() && target.front() == '/' && std::ranges::all_of(target, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F;
  });
}

bool is_loopback(const boost::urls::url_view& url) {
  if (url.host_type() == boost::urls::host_type::ipv4) {
    return url.host_ipv4_address() == boost::urls::ipv4_address::loopback();
  }
  if (url.host_type() == boost::urls::host_type::ipv6) {
    return url.host_ipv6_address() == boost::urls::ipv6_address::loopback();
  }
  return false;
}

// The TLS set-up shared with the HTTPS clients (TLS 1.2 and 1.3, the fixed cipher suites and
// groups), trusting the operating system's store as wss asks (on Linux OpenSSL's default verify
// paths), plus the test anchor when one is set.
bool configure_tls(ssl::context& context, const NetworkSettings& network) {
  const trovalen::net::TlsConfig recipe = trovalen::net::build_http_client();
  SSL_CTX* native = context.native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_ciphersuites(native, recipe.tls13_ciphers.c_str()) != 1 ||
      SSL_CTX_set_cipher_list(native, recipe.tls12_ciphers.c_str()) != 1 ||
      SSL_CTX_set1_groups_list(native, recipe.groups.c_str()) != 1) {
    return false;
  }
  beast::error_code error;
  context.set_default_verify_paths(error);
  context.set_verify_mode(ssl::verify_peer);
  if (!error && !network.extra_root_pem_for_testing.empty()) {
    context.add_certificate_authority(asio::buffer(network.extra_root_pem_for_testing), error);
  }
  return !error;
}

bool looks_compressed(const WebcastPushFrame& frame) {
  const std::string_view payload = frame.payload;
  return (payload.size() >= 2 && static_cast<unsigned char>(payload[0]) == 0x1F &&
          static_cast<unsigned char>(payload[1]) == 0x8B) ||
         frame.payload_encoding == "gzip" || frame.payload_encoding == "deflate";
}

// Calls the handlers; a handler that throws ends the connection instead of the program.
bool emit_guarded(const ZezaClient& client, const WebcastEvent& event) {
  try {
    emit_webcast_event(client, event);
    return true;
  } catch (const std::exception& error) {
    log().error("Event handler failed: {}", error.what());
  } catch (...) {
    log().error("Event handler failed");
  }
  return false;
}

// ----- heartbeat ----------------------------------------------------------------------------------

asio::awaitable<void> heartbeat_task(std::int64_t room_id, std::shared_ptr<std::atomic<bool>> running,
                                     std::shared_ptr<Connection> connection, std::chrono::milliseconds period,
                                     std::chrono::milliseconds send_limit) {
  using Clock = std::chrono::steady_clock;
  // The first tick is due at once; later ones keep the first one's phase, and overdue ticks are
  // caught up back to back.
  Clock::time_point due = Clock::now();
  for (;;) {
    if (!running->load()) {
      break;
    }
    const auto wait = due - Clock::now();
    if (wait > Clock::duration::zero()) {
      if (!co_await trovalen::async::sleep_for(connection->ended, wait)) {
        break;
      }
    } else if (connection->ended.is_cancelled()) {
      break;
    }
    due += period;
    const std::string frame = heartbeat_frame(room_id);
    trovalen::async::Semaphore::Permit permit = co_await connection->write_lock.acquire();
    auto sent = co_await trovalen::async::with_deadline(connection->transport->write(frame), send_limit);
    permit.release();
    if (connection->aborted) {
      break;  // the connection was ended meanwhile (closed, or the read loop ended): nothing to report
    }
    // A send cut off by the time limit ends either way: as the time-out itself, or with the
    // cancellation it caused.
    if (!sent || *sent == asio::error::operation_aborted) {
      log().error("Heartbeat send timed out: no completion within {} ms", send_limit.count());
      // A peer that no longer takes our frames is gone: end the connection so that its owner
      // reconnects.
      connection->abort();
      break;
    }
    if (*sent) {
      log().error("Failed to send heartbeat: {}", sent->message());
      connection->abort();
      break;
    }
    log().info("Heartbeat sent");
  }
  log().info("Heartbeat task stopped");
}

// ----- read loop ----------------------------------------------------------------------------------

constexpr std::string_view kClosedHere = "closed by this program";

// Why a failed read ended the connection, for the log.
std::string read_end_reason(const beast::error_code& error, bool aborted_here, const NetworkSettings& network) {
  if (aborted_here) {
    return std::string(kClosedHere);
  }
  if (error == beast::error::timeout) {
    return fmt::format("a message stopped part way: nothing more of it came within {} ms",
                       network.message_stall_limit.count());
  }
  if (error == websocket::error::closed) {
    return "the server closed it";
  }
  if (error == websocket::error::message_too_big) {
    return fmt::format("a message was above the limit of {} bytes", network.max_message_bytes);
  }
  return fmt::format("{} (the connection failed)", error.message());
}

// Frames from this size on decode off the strand.
constexpr std::size_t kDecodeAsideFrom = 256 * 1024;

struct DecodedFrame {
  std::optional<WebcastPushFrame> frame;
  std::optional<WebcastResponse> response;  // none when the frame's payload is not a response
};

DecodedFrame decode_frame(std::string_view data) {
  DecodedFrame decoded;
  decoded.frame = wire::decode<WebcastPushFrame>(data);
  if (decoded.frame) decoded.response = parse_webcast_response(decoded.frame->payload);
  return decoded;
}

asio::awaitable<void> websocket_read_loop(std::shared_ptr<std::atomic<bool>> running,
                                          std::shared_ptr<Connection> connection, std::shared_ptr<ZezaClient> client) {
  log().info("Websocket connected");
  beast::flat_buffer buffer;
  bool compressed_reported = false;
  std::string ended_because;  // for the log line at the end
  for (;;) {
    if (!running->load()) {
      connection->ended.cancel();
      client->stop_record().detach();
      co_return;
    }
    buffer.clear();
    bool binary = false;
    const beast::error_code read_error = co_await connection->transport->read(buffer, binary);
    if (read_error) {
      ended_because = read_end_reason(read_error, connection->aborted, client->settings().network);
      break;
    }
    if (!binary) {
      continue;
    }
    const std::string_view data(static_cast<const char*>(buffer.data().data()), buffer.size());
    // A large frame decodes on the blocking pool, so that the heartbeat, which shares the strand,
    // still leaves on time (spawned on the strand's own io_context, the work would start at once
    // on this very thread, strand held); the loop waits for it, so the frames keep their order.
    // Small ones, the usual, decode in place without the hop.
    // (No co_await inside a conditional expression: GCC 12 mishandles its temporaries.)
    DecodedFrame decoded;
    if (data.size() < kDecodeAsideFrom) {
      decoded = decode_frame(data);
    } else {
      const NetworkSettings& network = client->settings().network;
      decoded = co_await trovalen::async::spawn_blocking(
          internal::blocking_pool_of(network, connection->strand.get_inner_executor()), [data, &network] {
            if (network.on_large_decode_for_testing) network.on_large_decode_for_testing();
            return decode_frame(data);
          });
    }
    std::optional<WebcastPushFrame>& frame = decoded.frame;
    if (!frame) {
      continue;
    }
    std::optional<WebcastResponse>& response = decoded.response;
    if (!response) {
      if (!compressed_reported && looks_compressed(*frame)) {
        compressed_reported = true;
        log().warn("Dropping compressed payloads: they are not decoded (reported once per connection)");
      }
      continue;
    }
    if (response->ack_required) {
      const std::string ack = ack_frame(frame->frame_id, response->internal_ext);
      trovalen::async::Semaphore::Permit permit = co_await connection->write_lock.acquire();
      const beast::error_code ack_error = co_await connection->transport->write(ack);
      permit.release();
      if (ack_error) {
        // The peer waits for this acknowledgement; without it the stream cannot go on sanely.
        log().error("Failed to send ack: {}", ack_error.message());
        ended_because = "an acknowledgement could not be sent";
        connection->abort();
        break;
      }
    }
    frame.reset();
    WebcastEvent event(std::in_place_type<WebcastEvent::Response>, std::move(*response));
    if (!emit_guarded(*client, event)) {
      ended_because = "an event handler failed";
      connection->abort();
      break;
    }
    bool handlers_ok = true;
    for (WebcastMessage& message : event.get_if<WebcastEvent::Response>()->response.messages) {
      try {
        dispatch_webcast_message(*client, std::move(message));
      } catch (const std::exception& error) {
        log().error("Event handler failed: {}", error.what());
        handlers_ok = false;
        break;
      } catch (...) {
        log().error("Event handler failed");
        handlers_ok = false;
        break;
      }
    }
    if (!handlers_ok) {
      ended_because = "an event handler failed";
      connection->abort();
      break;
    }
  }
  // End of the connection.
  if (connection->aborted && ended_because == kClosedHere) {
    log().info("Websocket connection ended: {}", ended_because);
  } else {
    log().warn("Websocket connection ended: {}", ended_because);
  }
  running->store(false);
  set_state(*client, ClientState::Disconnected);
  emit_guarded(*client, WebcastEvent(WebcastEvent::Disconnected{}));
  connection->abort();
  client->stop_record().detach();
}

// ----- connecting ---------------------------------------------------------------------------------

asio::awaitable<std::expected<void, ClientError>> open_on_strand(ConnectionData data,
                                                                 std::shared_ptr<std::atomic<bool>> running,
                                                                 std::shared_ptr<ZezaClient> client, Strand strand) {
  const NetworkSettings& network = client->settings().network;
  const boost::urls::url& url = data.websocket_url;
  if (!url.has_authority() || url.encoded_host().empty()) {
    co_return std::unexpected(ClientError::InvalidWebSocketHost);
  }

  internal::WsSetUp setup;
  setup.host = std::string(url.encoded_host_address());
  setup.host_is_address =
      url.host_type() == boost::urls::host_type::ipv4 || url.host_type() == boost::urls::host_type::ipv6;
  const std::string host_text(url.encoded_host());
  const bool names_port = url.has_port() && !url.port().empty();
  setup.handshake_host = names_port ? host_text + ":" + std::string(url.port()) : host_text;
  setup.target = url.encoded_path().empty() ? std::string("/") : std::string(url.encoded_path());
  if (url.has_query()) {
    setup.target += '?';
    setup.target += url.encoded_query();
  }
  setup.max_message_bytes = network.max_message_bytes;
  setup.message_stall_limit = network.message_stall_limit;
  setup.send_buffer_bytes = network.send_buffer_bytes_for_testing;
  setup.headers = {
      {std::string(p::kWsHostHeader), host_text},
      {std::string(p::kWsUpgradeHeader), std::string(p::kWsUpgradeValue)},
      {std::string(p::kWsConnectionHeader), std::string(p::kWsConnectionValue)},
      {std::string(p::kWsCacheControlHeader), std::string(p::kCacheControlValue)},
      {std::string(p::kWsAcceptHeader), std::string(p::kAcceptValue)},
      {std::string(p::kWsKeyHeader), std::string(p::kWsKeyValue)},
      {std::string(p::kWsUserAgentHeader), std::string(p::kWsUserAgent)},
      {std::string(p::kWsRefererHeader), network.site_root + "/"},
      {std::string(p::kWsOriginHeader), network.site_root},
      {std::string(p::kWsAcceptLanguageHeader), std::string(p::kWsAcceptLanguage)},
      {std::string(p::kWsAcceptEncodingHeader), std::string(p::kWsAcceptEncoding)},
      {std::string(p::kWsCookieHeader), data.cookies},
      {std::string(p::kWsVersionHeader), std::string(p::kWsVersionValue)},
  };
  const bool values_ok =
      std::ranges::all_of(setup.headers, [](const auto& header) { return valid_header_value(header.second); });
  if (!values_ok || !valid_target(setup.target)) {
    co_return std::unexpected(ClientError::ParamsError);
  }

  bool tls = false;
  if (url.scheme_id() == boost::urls::scheme::wss) {
    tls = true;
  } else if (url.scheme_id() == boost::urls::scheme::ws && network.loopback_test_mode && is_loopback(url)) {
    tls = false;
  } else {
    log().warn("WebSocket address refused: only wss is accepted");
    co_return std::unexpected(ClientError::WebSocketConnectFailed);
  }
  const std::string port = names_port ? std::string(url.port()) : std::string(tls ? "443" : "80");

  auto connection = std::make_shared<Connection>(strand);
  if (!client->stop_record().attach(closer_of(connection))) {
    co_return std::unexpected(ClientError::WebSocketConnectFailed);
  }
  // The program's stop gives the set-up up (a silent name server, a peer that never answers the
  // handshake) instead of waiting for its time limit.
  const trovalen::net::NetworkWork setting_up(fmt::format("connexion à {}", setup.host), closer_of(connection));
  // The whole set-up, from resolution to the entry frame, is bounded by the connection's time limit;
  // a signer that names none (0) gets the default one.
  const std::chrono::milliseconds set_up_limit =
      data.timeout > std::chrono::milliseconds::zero() ? data.timeout : network.websocket_set_up_limit;
  asio::steady_timer guard(strand, set_up_limit);
  guard.async_wait([weak = std::weak_ptr<Connection>(connection)](const beast::error_code& error) {
    auto strong = weak.lock();
    if (!error && strong && !strong->set_up_done) {
      strong->abort();
    }
  });
  auto fail = [&]() -> std::expected<void, ClientError> {
    guard.cancel();
    connection->abort();
    client->stop_record().detach();
    return std::unexpected(ClientError::WebSocketConnectFailed);
  };

  auto [resolve_error, endpoints] = co_await connection->resolver.async_resolve(setup.host, port, kAwait);
  if (resolve_error || connection->aborted) {
    co_return fail();
  }
  setup.endpoints = std::move(endpoints);
  if (tls) {
    connection->tls.emplace(ssl::context::tls_client);
    if (!configure_tls(*connection->tls, network)) {
      co_return fail();
    }
    connection->transport = internal::make_tls_ws_transport(asio::any_io_executor(strand), *connection->tls);
  } else {
    connection->transport = internal::make_plain_ws_transport(asio::any_io_executor(strand));
  }
  if (co_await connection->transport->set_up(setup) || connection->aborted) {
    co_return fail();
  }
  const std::int64_t room_id = room_number_of(url.buffer());
  if (co_await connection->transport->write(enter_room_frame(room_id)) || connection->aborted) {
    co_return fail();
  }
  connection->set_up_done = true;
  guard.cancel();

  set_state(*client, ClientState::Connected);
  emit_guarded(*client, WebcastEvent(WebcastEvent::Connected{}));
  running->store(true);
  asio::co_spawn(strand, websocket_read_loop(running, connection, client), asio::detached);
  asio::co_spawn(strand,
                 heartbeat_task(room_id, running, connection, network.heartbeat_period, network.heartbeat_send_limit),
                 asio::detached);
  co_return std::expected<void, ClientError>();
}

}  // namespace

asio::awaitable<std::expected<void, ClientError>> connect_websocket(ConnectionData data,
                                                                    std::shared_ptr<std::atomic<bool>> running,
                                                                    std::shared_ptr<ZezaClient> client) {
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  Strand strand = asio::make_strand(executor);
  try {
    co_return co_await asio::co_spawn(strand, open_on_strand(std::move(data), running, client, strand),
                                      asio::use_awaitable);
  } catch (const std::exception&) {
    co_return std::unexpected(ClientError::WebSocketConnectFailed);
  }
}

}  // namespace castwell
