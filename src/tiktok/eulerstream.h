// The signer of the live connection: asks the signing service, with the streamer's API key, for a
// signed connection to a room, checks the answer, collects the platform's cookies and assembles
// the WebSocket address. Requests are kept apart by a minimum spacing and a rate-limited answer
// passes its wait on. Every failure leaves one outcome in the run's slot, which the adapter turns
// into the French text shown to the streamer.
#pragma once

#include "base/secret_text.h"
#include "core/client_settings.h"
#include "core/wire.h"
#include "net/http_client.h"
#include "tiktok/sign_protocol.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/url/url_view.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace trovalen::tiktok {

// Why the last signing attempt of a run failed.
struct SignOutcome {
  struct RateLimited {
    std::uint64_t seconds = 0;  // the service answered HTTP 429
    friend bool operator==(const RateLimited&, const RateLimited&) = default;
  };
  struct Cooldown {
    std::uint64_t seconds = 0;  // the previous request is too recent
    friend bool operator==(const Cooldown&, const Cooldown&) = default;
  };
  struct Message {
    std::string text;  // any other failure, in French
    friend bool operator==(const Message&, const Message&) = default;
  };
  using Variant = std::variant<std::monostate, RateLimited, Cooldown, Message>;
  Variant value;

  [[nodiscard]] bool empty() const { return std::holds_alternative<std::monostate>(value); }
  friend bool operator==(const SignOutcome&, const SignOutcome&) = default;
};

// The outcome slot one adapter run shares with its signer. Thread-safe.
class SignOutcomeSlot {
 public:
  // Replaces the content.
  void record(SignOutcome::Variant outcome);
  // The content, leaving the slot empty.
  [[nodiscard]] SignOutcome take();

 private:
  std::mutex mutex_;
  SignOutcome outcome_;
};

// When the last signing request went out; one per application, so the spacing holds across runs.
class SigningClock {
 public:
  // Starts an attempt at `now`: the whole seconds still to wait (at least 1) when the previous
  // attempt is less than `spacing` old, the stored time then unchanged; otherwise stores `now`.
  [[nodiscard]] std::optional<std::uint64_t> begin(std::chrono::steady_clock::time_point now,
                                                   std::chrono::steady_clock::duration spacing);

 private:
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// How the signer reaches the service. The shipped program keeps the defaults but the key.
struct SignerOptions {
  std::string api_base = std::string(sign_protocol::kApiBase);
  std::string user_agent = std::string(sign_protocol::kUserAgent);
  std::optional<SecretText> api_key;
  std::chrono::milliseconds connect_timeout{12000};
  std::chrono::milliseconds request_timeout{12000};
  // Handed back with the signed connection: the WebSocket set-up's time limit.
  std::chrono::milliseconds connection_timeout{12000};
  std::chrono::steady_clock::duration spacing = std::chrono::seconds(20);
  // Test hooks, never set by the shipped program: plain http and ws on 127.0.0.1 (the API base
  // then being such an address), and a further trust anchor.
  bool loopback_test_mode = false;
  std::string extra_root_pem_for_testing;
};

// The signer's configuration for one run, shared read-only.
struct SignerConfig {
  SignerOptions options;
  net::HttpClient http;
  boost::asio::any_io_executor blocking_pool;  // where the transfer runs
};

// Checks the API base and builds the HTTP client (shared TLS set-up, no proxy, no redirects, the
// options' time-outs, a 2 MiB answer cap); the error is the French text to show.
[[nodiscard]] std::expected<SignerConfig, std::string> build_signer_config(SignerOptions options,
                                                                           boost::asio::any_io_executor blocking_pool);

// Asks the service for a signed connection to `room_id`. Any failure is reported to the webcast
// client as UrlSigningFailed, with its reason written into `slot` first.
boost::asio::awaitable<std::expected<castwell::ConnectionData, castwell::ClientError>> fetch_signed_websocket(
    const SignerConfig& config, SigningClock& signing_clock, SignOutcomeSlot& slot, std::string room_id);

// The signer the adapter installs in the webcast client: each call is one fetch_signed_websocket.
[[nodiscard]] std::shared_ptr<const castwell::ConnectionSigner> make_connection_signer(
    std::shared_ptr<const SignerConfig> config, std::shared_ptr<SigningClock> signing_clock,
    std::shared_ptr<SignOutcomeSlot> slot);

// ----- the checks and the pieces of an answer (exposed for tests) --------------------------------

// An address the signer may call: https on the API base's host (letter case ignored), port
// absent or 443, no credentials ("identifiants refusés"); otherwise "point d'accès non
// autorisé : " and the address's origin. In the loopback test mode, http or https on 127.0.0.1
// with the base's port passes too.
[[nodiscard]] std::expected<void, std::string> check_signing_endpoint(boost::urls::url_view url,
                                                                      boost::urls::url_view api_base,
                                                                      bool loopback_test_mode);

// A WebSocket address the cookies may go to: wss on a subdomain of a host family, port absent or
// 443, no credentials; otherwise "serveur websocket TikTok non autorisé : " and the host as
// written ("?" without one). In the loopback test mode, ws or wss on 127.0.0.1 passes too.
[[nodiscard]] std::expected<void, std::string> check_websocket_host(boost::urls::url_view url, bool loopback_test_mode);

// The French text of a transport failure.
[[nodiscard]] std::string signing_error_text(const net::HttpError& error);

// The cookies of an "x-set-tt-cookie" value, in order (a repeated name moves to the end with its
// new value); empty when the value is not visible ASCII.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_tt_cookies(std::string_view header);

// The Cookie header value: name=value pairs joined by "; ", with the data-centre cookie added at
// the end when none is named.
[[nodiscard]] std::string cookie_header_value(const std::vector<std::pair<std::string, std::string>>& cookies);

// The wait of a rate-limited answer, in seconds: "retry-after", else "ratelimit-reset", as a
// whole number kept within 5 to 3600; 60 without either.
[[nodiscard]] std::uint64_t rate_limit_wait(const net::HttpHeaders& headers);

// The text of a refusal (any status but 200): with the body's "message", cleaned of control
// characters and cut to 160 characters, when that leaves something.
[[nodiscard]] std::string refusal_text(int status, std::string_view body);

// The WebSocket address's query: the route parameters (non-empty values, sorted, fixed values
// taking precedence), then the fixed parameters they did not name, percent-encoded.
[[nodiscard]] std::string websocket_query(const castwell::wire::StringMap& route_params, std::string_view room_id,
                                          std::string_view user_agent);

}  // namespace trovalen::tiktok
