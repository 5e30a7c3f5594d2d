#include "tiktok/eulerstream.h"

#include "base/json.h"
#include "base/text.h"
#include "core/protocol.h"
#include "core/zeza_client.h"
#include "http/http_request_builder.h"
#include "net/http_clients.h"
#include "net/url_parts.h"

#include <boost/json.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <limits>

namespace trovalen::tiktok {

namespace asio = boost::asio;
namespace sp = sign_protocol;
using castwell::ClientError;
using castwell::ConnectionData;

// ----- outcome slot and spacing ------------------------------------------------------------------

void SignOutcomeSlot::record(SignOutcome::Variant outcome) {
  std::lock_guard lock(mutex_);
  outcome_.value = std::move(outcome);
}

SignOutcome SignOutcomeSlot::take() {
  std::lock_guard lock(mutex_);
  SignOutcome out = std::move(outcome_);
  outcome_ = SignOutcome{};
  return out;
}

std::optional<std::uint64_t> SigningClock::begin(std::chrono::steady_clock::time_point now,
                                                 std::chrono::steady_clock::duration spacing) {
  std::lock_guard lock(mutex_);
  if (last_) {
    const auto elapsed = now - *last_;
    if (elapsed < spacing) {
      const auto remaining = spacing - elapsed;
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(remaining).count();
      return static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 1));
    }
  }
  last_ = now;
  return std::nullopt;
}

// ----- checks ------------------------------------------------------------------------------------

namespace {

bool is_loopback_v4(boost::urls::url_view url) {
  return url.host_type() == boost::urls::host_type::ipv4 &&
         url.host_ipv4_address() == boost::urls::ipv4_address::loopback();
}

// The port a scheme uses when none is written.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "http" || scheme == "ws") return "80";
  return {};
}

// The port as written, or nothing when it is absent or the scheme's default.
std::optional<std::string> explicit_port(boost::urls::url_view url) {
  if (!url.has_port() || url.port().empty()) {
    return std::nullopt;
  }
  std::string_view digits = url.port();
  while (digits.size() > 1 && digits.front() == '0') {
    digits.remove_prefix(1);
  }
  const std::string scheme = ascii_lower(url.scheme());
  if (digits == default_port(scheme)) {
    return std::nullopt;
  }
  return std::string(digits);
}

std::string origin_of(boost::urls::url_view url) {
  std::string out = ascii_lower(url.scheme());
  out += "://";
  out += ascii_lower(url.encoded_host());
  if (auto port = explicit_port(url)) {
    out += ':';
    out += *port;
  }
  return out;
}

bool port_is_default_https(boost::urls::url_view url) { return !explicit_port(url).has_value(); }

}  // namespace

std::expected<void, std::string> check_signing_endpoint(boost::urls::url_view url, boost::urls::url_view api_base,
                                                        bool loopback_test_mode) {
  if (url.has_userinfo()) {
    return std::unexpected(std::string("identifiants refusés"));
  }
  const std::string scheme = ascii_lower(url.scheme());
  const bool same_host = ascii_iequals(url.encoded_host(), api_base.encoded_host());
  if (scheme == "https" && same_host && port_is_default_https(url)) {
    return {};
  }
  if (loopback_test_mode && (scheme == "http" || scheme == "https") && is_loopback_v4(url) && same_host &&
      explicit_port(url) == explicit_port(api_base)) {
    return {};
  }
  return std::unexpected("point d'accès non autorisé : " + origin_of(url));
}

std::expected<void, std::string> check_websocket_host(boost::urls::url_view url, bool loopback_test_mode) {
  const std::string scheme = ascii_lower(url.scheme());
  bool family = false;
  if (url.host_type() == boost::urls::host_type::name) {
    const std::string host = ascii_lower(url.encoded_host());
    family = std::ranges::any_of(castwell::protocol::kHostFamilies, [&](std::string_view domain) {
      return host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
    });
  }
  if (family && scheme == "wss" && port_is_default_https(url) && !url.has_userinfo()) {
    return {};
  }
  if (loopback_test_mode && (scheme == "ws" || scheme == "wss") && is_loopback_v4(url) && !url.has_userinfo()) {
    return {};
  }
  const std::string_view host = url.encoded_host();
  return std::unexpected("serveur websocket TikTok non autorisé : " +
                         (host.empty() ? std::string("?") : std::string(host)));
}

std::string signing_error_text(const net::HttpError& error) {
  switch (error.kind) {
    case net::HttpErrorKind::timeout: return "EulerStream ne répond pas (délai dépassé)";
    case net::HttpErrorKind::connect:
    case net::HttpErrorKind::tls: return "EulerStream injoignable (connexion impossible)";
    default: return "requête EulerStream échouée";
  }
}

// ----- answer pieces -----------------------------------------------------------------------------

namespace {

bool is_cookie_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 33 && byte <= 126 && c != ',' && c != ';';
}

std::string_view trim_ascii(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A whole number of seconds: an optional "+", then digits only.
std::optional<std::uint64_t> whole_seconds(std::optional<std::string> text) {
  if (!text) {
    return std::nullopt;
  }
  std::string_view digits = trim_ascii(*text);
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

// Drops code points below 32 and from 127 to 159 and keeps at most `limit` code points. The text
// is valid UTF-8 (it came out of the JSON parser).
std::string clean_service_text(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t kept = 0;
  std::size_t i = 0;
  while (i < text.size() && kept < limit) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view piece = text.substr(i, length);
    i += length;
    if (lead < 0x20 || lead == 0x7F) {
      continue;
    }
    if (lead == 0xC2 && piece.size() == 2 && static_cast<unsigned char>(piece[1]) <= 0x9F) {
      continue;  // U+0080 to U+009F
    }
    out += piece;
    ++kept;
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_tt_cookies(std::string_view header) {
  std::vector<std::pair<std::string, std::string>> cookies;
  const bool visible = std::ranges::all_of(header, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\t' || (byte >= 32 && byte <= 126);
  });
  if (!visible) {
    return cookies;
  }
  std::size_t start = 0;
  while (start <= header.size()) {
    std::size_t end = header.find_first_of(";,", start);
    if (end == std::string_view::npos) {
      end = header.size();
    }
    const std::string_view piece = header.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    const std::string_view name = trim_ascii(piece.substr(0, equals));
    const std::string_view value = trim_ascii(piece.substr(equals + 1));
    if (name.empty()) {
      continue;
    }
    if (std::ranges::find(sp::kCookieAttributes, ascii_lower(name)) != sp::kCookieAttributes.end()) {
      continue;
    }
    if (!std::ranges::all_of(name, is_cookie_char) || !std::ranges::all_of(value, is_cookie_char)) {
      continue;
    }
    std::erase_if(cookies, [&](const auto& cookie) { return cookie.first == name; });
    cookies.emplace_back(std::string(name), std::string(value));
  }
  return cookies;
}

std::string cookie_header_value(const std::vector<std::pair<std::string, std::string>>& cookies) {
  std::string out;
  bool has_idc = false;
  for (const auto& [name, value] : cookies) {
    if (!out.empty()) {
      out += "; ";
    }
    out += name;
    out += '=';
    out += value;
    has_idc = has_idc || name == sp::kTargetIdcCookie;
  }
  if (!has_idc) {
    if (!out.empty()) {
      out += "; ";
    }
    out += sp::kTargetIdcCookie;
    out += '=';
    out += sp::kTargetIdcDefault;
  }
  return out;
}

std::uint64_t rate_limit_wait(const net::HttpHeaders& headers) {
  auto seconds = whole_seconds(headers.get(sp::kRetryAfterHeader));
  if (!seconds) {
    seconds = whole_seconds(headers.get(sp::kRateLimitResetHeader));
  }
  if (!seconds) {
    return 60;
  }
  return std::clamp<std::uint64_t>(*seconds, 5, 3600);
}

std::string refusal_text(int status, std::string_view body) {
  std::string message;
  if (auto parsed = json::parse_strict(body)) {
    if (const auto* object = parsed->if_object()) {
      if (const auto* text = object->if_contains("message"); text != nullptr && text->is_string()) {
        const auto& s = text->get_string();
        message = clean_service_text(std::string_view(s.data(), s.size()), sp::kMaxServiceMessageChars);
      }
    }
  }
  const bool key_refused = status == 401 || status == 403;
  if (!message.empty()) {
    return key_refused ? fmt::format("clé EulerStream refusée (HTTP {} : {})", status, message)
                       : fmt::format("EulerStream a répondu HTTP {} : {}", status, message);
  }
  return key_refused ? fmt::format("clé EulerStream refusée (HTTP {})", status)
                     : fmt::format("EulerStream a répondu HTTP {}", status);
}

std::string websocket_query(const castwell::wire::StringMap& route_params, std::string_view room_id,
                            std::string_view user_agent) {
  std::vector<std::pair<std::string_view, std::string_view>> fixed(sp::kSocketParams.begin(), sp::kSocketParams.end());
  std::string_view browser_version = user_agent;
  if (browser_version.starts_with(sp::kUserAgentBrand)) {
    browser_version.remove_prefix(sp::kUserAgentBrand.size());
  }
  fixed.emplace_back(sp::kBrowserVersionKey, browser_version);
  fixed.emplace_back(sp::kRoomIdKey, room_id);

  std::vector<std::pair<std::string_view, std::string_view>> routes;
  for (const auto& [key, value] : route_params) {
    if (!value.empty()) {
      routes.emplace_back(key, value);
    }
  }
  std::ranges::sort(routes);

  std::string out;
  auto emit = [&out](std::string_view key, std::string_view value) {
    if (!out.empty()) {
      out += '&';
    }
    out += castwell::http::percent_encode(key);
    out += '=';
    out += castwell::http::percent_encode(value);
  };
  for (const auto& [key, value] : routes) {
    const auto fixed_entry = std::ranges::find(fixed, key, &std::pair<std::string_view, std::string_view>::first);
    emit(key, fixed_entry != fixed.end() ? fixed_entry->second : value);
  }
  for (const auto& [key, value] : fixed) {
    const bool named =
        std::ranges::find(routes, key, &std::pair<std::string_view, std::string_view>::first) != routes.end();
    if (!named) {
      emit(key, value);
    }
  }
  return out;
}

// ----- the client and the fetch ------------------------------------------------------------------

std::expected<SignerConfig, std::string> build_signer_config(SignerOptions options,
                                                             asio::any_io_executor blocking_pool) {
  auto base = boost::urls::parse_absolute_uri(options.api_base);
  if (!base) {
    return std::unexpected("point d'accès non autorisé : " + options.api_base);
  }
  if (auto checked = check_signing_endpoint(*base, *base, options.loopback_test_mode); !checked) {
    return std::unexpected(checked.error());
  }
  net::HttpClientOptions http = net::app_client_options("", options.connect_timeout, options.request_timeout);
  http.no_proxy = true;
  http.max_response_bytes = sp::kMaxAnswerBytes;
  http.loopback_test_mode = options.loopback_test_mode;
  http.extra_root_pem_for_testing = options.extra_root_pem_for_testing;
  auto client = net::HttpClient::create(std::move(http));
  if (!client) {
    return std::unexpected(client.error().message);
  }
  return SignerConfig{std::move(options), std::move(*client), std::move(blocking_pool)};
}

namespace {

using SignResult = std::expected<ConnectionData, ClientError>;

SignResult fail(SignOutcomeSlot& slot, SignOutcome::Variant outcome) {
  slot.record(std::move(outcome));
  return std::unexpected(ClientError::UrlSigningFailed);
}

SignResult fail_with(SignOutcomeSlot& slot, std::string text) {
  return fail(slot, SignOutcome::Message{std::move(text)});
}

bool digits_only(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

asio::awaitable<SignResult> fetch_signed_websocket(const SignerConfig& config, SigningClock& signing_clock,
                                                   SignOutcomeSlot& slot, std::string room_id) {
  const SignerOptions& options = config.options;

  // 1. Spacing: every attempt that passes this point counts, whatever its result.
  if (auto wait = signing_clock.begin(std::chrono::steady_clock::now(), options.spacing)) {
    co_return fail(slot, SignOutcome::Cooldown{*wait});
  }

  // 2. The room id goes into a path: digits only.
  if (!digits_only(room_id)) {
    co_return fail_with(slot, "identifiant de live TikTok invalide");
  }

  // 3. The request address.
  auto base = boost::urls::parse_absolute_uri(options.api_base);
  if (!base) {
    co_return fail_with(slot, "point d'accès non autorisé : " + options.api_base);
  }
  std::string address = std::string(base->scheme()) + "://" + std::string(base->encoded_authority());
  address += sp::kRoomsPath;
  address += room_id;
  address += sp::kConnectSuffix;
  address += '?';
  address +=
      fmt::format("{}={}&{}={}&{}={}&{}={}", sp::kClientKey, net::form_encode(sp::kClientName), sp::kUserAgentKey,
                  net::form_encode(options.user_agent), sp::kPlatformKey, net::form_encode(sp::kPlatformValue),
                  sp::kClientEnterKey, net::form_encode(sp::kClientEnterValue));
  auto request_url = boost::urls::parse_absolute_uri(address);
  if (!request_url) {
    co_return fail_with(slot, "point d'accès non autorisé : " + origin_of(*base));
  }
  if (auto checked = check_signing_endpoint(*request_url, *base, options.loopback_test_mode); !checked) {
    co_return fail_with(slot, checked.error());
  }

  // 4. The request: Accept and the key, nothing else.
  net::HttpRequest request;
  request.url = address;
  request.headers.set(std::string(sp::kAcceptHeader), std::string(sp::kAcceptValue));
  if (options.api_key && !options.api_key->empty()) {
    request.headers.set(std::string(sp::kApiKeyHeader), options.api_key->reveal());
  }
  net::HttpResult result = co_await config.http.async_perform(std::move(request), config.blocking_pool);
  if (!result) {
    // 6. An answer over the cap fails while it is read (or at once when its size is announced).
    // Its status still decides first: a rate limit keeps its wait and a refused key its text.
    if (result.error().kind == net::HttpErrorKind::too_large) {
      const net::HttpError& error = result.error();
      if (error.status == 429) co_return fail(slot, SignOutcome::RateLimited{rate_limit_wait(error.headers)});
      if (error.status == 401 || error.status == 403) co_return fail_with(slot, refusal_text(error.status, {}));
      co_return fail_with(slot, "réponse EulerStream trop volumineuse");
    }
    co_return fail_with(slot, signing_error_text(result.error()));
  }
  net::HttpResponse& response = *result;

  // 5. Rate limited: pass the service's wait on.
  if (response.status == 429) {
    co_return fail(slot, SignOutcome::RateLimited{rate_limit_wait(response.headers)});
  }

  // 7. Any other refusal, with the service's own words once cleaned.
  if (response.status != 200) {
    co_return fail_with(slot, refusal_text(response.status, response.body));
  }

  // 8. and 9. The answer.
  if (response.body.empty()) {
    co_return fail_with(slot, "EulerStream a répondu sans données (TikTok a peut-être refusé la requête)");
  }
  auto answer = castwell::parse_webcast_response(response.body);
  if (!answer) {
    co_return fail_with(slot, "réponse EulerStream illisible");
  }

  // 10. The platform's cookies.
  const auto cookie_text = response.headers.get(sp::kCookiesHeader);
  const auto cookies = cookie_text ? parse_tt_cookies(*cookie_text) : decltype(parse_tt_cookies("")){};
  if (cookies.empty()) {
    co_return fail_with(slot, "EulerStream n'a pas fourni les cookies TikTok");
  }

  // 11. What the connection needs.
  if (answer->socket_url.empty()) {
    co_return fail_with(slot, "TikTok n'a pas fourni de serveur websocket (live terminé ?)");
  }
  if (answer->cursor.empty()) {
    co_return fail_with(slot, "TikTok n'a pas fourni de curseur de connexion");
  }
  if (answer->socket_params.empty()) {
    co_return fail_with(slot, "TikTok n'a pas fourni les paramètres de connexion");
  }

  // 12. The push server.
  auto server = boost::urls::parse_absolute_uri(answer->socket_url);
  if (!server || server->has_query() || server->has_fragment()) {
    co_return fail_with(slot, "serveur websocket TikTok invalide");
  }
  if (auto checked = check_websocket_host(*server, options.loopback_test_mode); !checked) {
    co_return fail_with(slot, checked.error());
  }

  // 13. and 14. The signed address.
  std::string final_text = answer->socket_url;
  final_text += '?';
  final_text += websocket_query(answer->socket_params, room_id, options.user_agent);
  final_text += '&';
  final_text += sp::kTrailingVersionPair;
  auto final_url = boost::urls::parse_absolute_uri(final_text);
  if (!final_url) {
    co_return fail_with(slot, "URL websocket TikTok invalide");
  }
  if (auto checked = check_websocket_host(*final_url, options.loopback_test_mode); !checked) {
    co_return fail_with(slot, checked.error());
  }

  // 15.
  ConnectionData data;
  data.cookies = cookie_header_value(cookies);
  data.websocket_url = boost::urls::url(*final_url);
  data.timeout = options.connection_timeout;
  co_return data;
}

namespace {

// Keeps the shared pieces alive for as long as the call runs.
asio::awaitable<SignResult> fetch_signed(std::shared_ptr<const SignerConfig> config,
                                         std::shared_ptr<SigningClock> signing_clock,
                                         std::shared_ptr<SignOutcomeSlot> slot, std::string room_id) {
  co_return co_await fetch_signed_websocket(*config, *signing_clock, *slot, std::move(room_id));
}

}  // namespace

std::shared_ptr<const castwell::ConnectionSigner> make_connection_signer(std::shared_ptr<const SignerConfig> config,
                                                                         std::shared_ptr<SigningClock> signing_clock,
                                                                         std::shared_ptr<SignOutcomeSlot> slot) {
  return std::make_shared<const castwell::ConnectionSigner>(
      [config = std::move(config), signing_clock = std::move(signing_clock),
       slot = std::move(slot)](std::string room_id) -> asio::awaitable<SignResult> {
        return fetch_signed(config, signing_clock, slot, std::move(room_id));
      });
}

}  // namespace trovalen::tiktok
