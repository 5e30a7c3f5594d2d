#include "mod_settings/mod_request.h"

#include "base/json.h"
#include "base/logging.h"
#include "base/text.h"
#include "net/http_client.h"
#include "net/network_failure.h"
#include "net/url.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

namespace trovalen::mod_settings {

namespace {

namespace asio = boost::asio;

constexpr auto mod_request_log = logging::logger<"trovalen_app::mod_settings">;

// The charset parameter of a Content-Type, lower case, without quotes.
std::optional<std::string> charset_of(std::string_view content_type) {
  std::string lower = ascii_lower(content_type);
  std::size_t at = lower.find("charset=");
  if (at == std::string::npos) return std::nullopt;
  std::string_view value = std::string_view(lower).substr(at + 8);
  value = value.substr(0, value.find(';'));
  value = trim_white_space(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// windows-1252 as the Encoding Standard decodes it (also for the labels latin1, iso-8859-1 and
// us-ascii): the bytes 0x80-0x9F that it leaves unassigned map to the C1 controls.
std::string decode_windows_1252(std::string_view body) {
  static constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  icu::UnicodeString text;
  for (unsigned char c : body) {
    text.append(c >= 0x80 && c <= 0x9F ? kHigh[c - 0x80] : static_cast<char16_t>(c));
  }
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool is_utf8_label(std::string_view label) {
  return label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8" || label == "unicode11utf8" ||
         label == "unicode20utf8" || label == "x-unicode20utf8";
}

bool is_windows_1252_label(std::string_view label) {
  static constexpr std::string_view kLabels[] = {
      "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
      "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
      "us-ascii",       "windows-1252", "x-cp1252"};
  return std::ranges::find(kLabels, label) != std::end(kLabels);
}

std::optional<std::string> decode_with_icu(std::string_view body, const std::string& label) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(label.c_str(), &status), &ucnv_close);
  if (U_FAILURE(status) || !converter) return std::nullopt;
  icu::UnicodeString text(body.data(), static_cast<std::int32_t>(body.size()), converter.get(), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

Json fill(const Json& value, std::string_view wire_name, const Json& replacement) {
  if (const auto* text = value.if_string()) {
    if (*text == "{key}") return Json(std::string(wire_name));
    if (*text == "{value}") return replacement;
    return value;
  }
  if (const auto* array = value.if_array()) {
    boost::json::array out;
    for (const auto& element : *array) out.push_back(fill(element, wire_name, replacement));
    return out;
  }
  if (const auto* object = value.if_object()) {
    // Members are taken in the byte order of their names, as a stored template keeps them, and
    // a later one wins a shared name: "{key}" sorts after every plain name, so it replaces a
    // literal member named like the wire name.
    std::vector<const boost::json::key_value_pair*> ordered;
    for (const auto& member : *object) ordered.push_back(&member);
    std::ranges::stable_sort(ordered, {}, [](const auto* member) { return std::string_view(member->key()); });
    std::map<std::string, Json> members;
    for (const auto* member : ordered) {
      std::string key = member->key() == "{key}" ? std::string(wire_name) : std::string(member->key());
      members.insert_or_assign(std::move(key), fill(member->value(), wire_name, replacement));
    }
    boost::json::object out;
    for (auto& [name, member] : members) out[name] = std::move(member);
    return out;
  }
  return value;
}

}  // namespace

std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type) {
  std::optional<std::string> label = content_type ? charset_of(*content_type) : std::nullopt;
  if (label && !is_utf8_label(*label)) {
    if (is_windows_1252_label(*label)) return decode_windows_1252(body);
    if (auto decoded = decode_with_icu(body, *label)) return *decoded;
  }
  return utf8_lossy(body);
}

Json fill_body_template(const Json& body_template, std::string_view wire_name, const Json& value) {
  return fill(body_template, wire_name, value);
}

asio::awaitable<ModResult> send_mod_request(const catalog::GameCatalog& entry, std::string method, std::string path,
                                            std::optional<Json> body, asio::any_io_executor pool,
                                            ModRequestLimits limits) {
  const std::string base = entry.endpoint && entry.endpoint->base_url ? *entry.endpoint->base_url : std::string();
  auto base_url = net::parse_address(base);
  if (!base_url || !base_url->is_loopback_base()) co_return std::unexpected(std::string(kModAddressRefused));
  const std::uint16_t port = base_url->port_in_use;

  // The mod is always reached over IPv4 at 127.0.0.1: "localhost" is never resolved.
  std::string address = "http://127.0.0.1:" + std::to_string(port) + path;
  auto target = net::parse_address(address);
  if (!target) co_return std::unexpected("adresse de la requête invalide : " + target.error());
  if (!target->is_loopback_target(port)) co_return std::unexpected(std::string(kModAddressRefused));

  net::HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(address);
  request.headers.set("Host", base_url->host_header());
  if (body) {
    request.headers.set("Content-Type", "application/json");
    request.body = json::to_compact(*body);
  }

  net::HttpClientOptions options;
  options.connect_timeout = limits.connect;
  options.total_timeout = limits.total;
  options.redirects = net::RedirectPolicy::none();
  options.schemes = net::AllowedSchemes::http_and_https;
  options.no_connection_reuse = true;
  options.no_proxy = true;
  auto client = net::HttpClient::create(std::move(options));
  if (!client) co_return std::unexpected(client.error().message);

  net::HttpResult result = co_await client->async_perform(std::move(request), pool);
  if (!result) {
    const net::HttpError& error = result.error();
    // Only a failure before the answer's head means the game is not there; a body cut short
    // is the mod's fault and is told as it is.
    const bool before_head = !error.partial_body.has_value();
    if (before_head && (error.kind == net::HttpErrorKind::connect || error.kind == net::HttpErrorKind::timeout)) {
      co_return std::unexpected(std::string(kStartTheGame));
    }
    // The transfer's own text (English) is for the log; the streamer reads the cause.
    mod_request_log().info("mod : requête échouée ({})", error.message);
    co_return std::unexpected(
        fmt::format("Le mod n'a pas répondu jusqu'au bout ({}).", net::request_failure_text(error)));
  }
  auto content_type = result->headers.get("Content-Type");
  std::optional<std::string_view> type_view;
  if (content_type) type_view = *content_type;
  co_return ModAnswer{static_cast<std::uint16_t>(result->status), decode_body_text(result->body, type_view)};
}

}  // namespace trovalen::mod_settings
