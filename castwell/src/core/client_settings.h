// The webcast client's settings with their defaults, the signed connection data that a signer
// hands back, and the request factory that every HTTP request of the client starts from.
#pragma once

#include "base/secret_text.h"
#include "core/client_error.h"
#include "core/protocol.h"
#include "http/http_request_builder.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::net {
struct HttpError;
}

namespace castwell {

using http::TextMap;
using http::WebcastRequest;

// Where the client connects and how long it waits. The shipped program keeps the defaults; tests
// point the addresses at local fakes and shorten the durations.
struct NetworkSettings {
  std::string site_root = std::string(protocol::kSiteRoot);               // no trailing "/"
  std::string webcast_api_base = std::string(protocol::kWebcastApiBase);  // ends with "/"
  std::string sign_endpoint = std::string(protocol::kSignEndpoint);
  std::chrono::milliseconds heartbeat_period{9000};
  std::chrono::milliseconds heartbeat_send_limit{5000};
  // The WebSocket set-up's time limit when the connection data names none (0).
  std::chrono::milliseconds websocket_set_up_limit{3000};
  // A WebSocket message whose next bytes do not come within this time ends the connection: a peer
  // stalled in the middle of a message would otherwise keep it "connected" for ever, as heartbeats
  // still go out. Between messages the wait has no limit.
  std::chrono::milliseconds message_stall_limit{60000};
  // The largest WebSocket message the read loop accepts; a larger one ends the connection.
  std::size_t max_message_bytes = 8 * 1024 * 1024;
  // The pool that runs the blocking HTTP transfers and decodes the large WebSocket frames; when
  // absent, a small pool of the library for the caller's io_context, joined when that io_context
  // is destroyed.
  std::optional<boost::asio::any_io_executor> blocking_pool;
  // Told of each look-up that got no answer at all (the failure the client reports then is only
  // HttpRequestFailed), so that the owner can tell the streamer why; called where the look-up
  // runs, before it fails. Optional.
  std::function<void(const trovalen::net::HttpError&)> on_transfer_failure;
  // Test hooks, never set by the shipped program: plain http and ws to 127.0.0.1 (which the host
  // checks then also accept), and a further trust anchor (PEM) for https and wss, beside the
  // operating system's store that both trust.
  bool loopback_test_mode = false;
  std::string extra_root_pem_for_testing;
  // Test hook: the WebSocket's socket send buffer (0: the system's), so that a stalled peer makes
  // sends block after a few frames.
  int send_buffer_bytes_for_testing = 0;
  // Test hook: called where a large frame is decoded, just before, so that a test can hold the
  // decode and watch what the connection does meanwhile.
  std::function<void()> on_large_decode_for_testing;
};

// What the WebSocket connection needs: the Cookie header value, the signed address and the time
// limit of the connection's set-up (resolution, TCP, TLS, upgrade and the entry frame; 0: the
// network settings' websocket_set_up_limit).
struct ConnectionData {
  std::string cookies;
  boost::urls::url websocket_url;
  std::chrono::milliseconds timeout{3000};
};

// An external signer: given the room id, the connection data or one error. Shared and
// thread-safe; every copy of the settings refers to the same function.
using ConnectionSigner =
    std::function<boost::asio::awaitable<std::expected<ConnectionData, ClientError>>(std::string room_id)>;

// Copied whole whenever a copy is needed; no field changes after the client is built.
struct ClientSettings {
  std::string unique_id;                                           // the streamer's user name
  std::string language = std::string(protocol::kDefaultLanguage);  // kept, not read by the connect steps
  trovalen::SecretText sign_api_key;                               // sent as `apiKey` to the signing service
  TextMap params;                                                  // added to every request
  TextMap headers;                                                 // added to every request
  TextMap cookies;                                                 // added to every request
  std::chrono::milliseconds timeout{3000};                         // each HTTP request; handed to the WebSocket
  std::shared_ptr<const ConnectionSigner> signer;                  // when set, asked instead of signing here
  bool reserved_switch_1 = true;                                   // copied, not read
  bool reserved_switch_2 = true;                                   // copied, not read
  NetworkSettings network;
};

// The name under which other modules know the same record.
using WebcastClientSettings = ClientSettings;

// The defaults for a user name (an empty one is accepted).
ClientSettings default_client_settings(std::string unique_id);

// A request with no address yet, carrying copies of the settings' parameters, headers, cookies
// and time limit.
WebcastRequest request_from_settings(const ClientSettings& settings);

// The entries named exactly Origin, Referer, User-Agent or Accept-Language (case-sensitive), in
// the map's own order; every other entry is dropped.
std::vector<std::pair<std::string, std::string>> webcast_http_headers(TextMap headers);

}  // namespace castwell
