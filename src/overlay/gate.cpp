#include "overlay/gate.h"

#include "base/logging.h"
#include "base/text.h"
#include "overlay/deployment.h"
#include "overlay/link_code.h"
#include "settings/settings.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <utility>

namespace trovalen::overlay {
namespace {

constexpr auto gate_log = logging::logger<"trovalen_app::overlay::server">;

constexpr std::string_view kEllipsis = "…";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A usable header value as received; an unusable one counts as absent.
std::optional<std::string_view> header_text(const Request& request, std::string_view name) {
  auto value = request.headers.get(name);
  if (!value || !usable_header_value(*value)) return std::nullopt;
  return value;
}

std::optional<std::string> header_text_lower(const Request& request, std::string_view name) {
  auto value = header_text(request, name);
  if (!value) return std::nullopt;
  return ascii_lower(trim(*value));
}

// One non-empty segment without "/".
bool one_segment(std::string_view text) { return !text.empty() && text.find('/') == std::string_view::npos; }

// "<prefix><segment><suffix>".
bool prefix_segment_suffix(std::string_view path, std::string_view prefix, std::string_view suffix) {
  if (path.size() < prefix.size() + suffix.size() || !path.starts_with(prefix) || !path.ends_with(suffix)) return false;
  return one_segment(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

bool is_websocket_route(std::string_view path) {
  return path == "/o/fx/ws" || path == "/o/kb/ws" || path == "/o/dock/ws" || path == "/o/kb/dock/ws" ||
         prefix_segment_suffix(path, "/o/w/", "/ws") || prefix_segment_suffix(path, "/o/top/", "/ws");
}

bool is_data_route(std::string_view path) {
  if (is_websocket_route(path)) return true;
  if ((path.starts_with("/o/top/") || path.starts_with("/o/w/")) && path.ends_with("/events")) return true;
  static constexpr std::array<std::string_view, 6> kExact = {"/o/view",      "/o/fx/diag",     "/o/fx/events",
                                                             "/o/kb/events", "/o/dock/events", "/o/kb/dock/events"};
  for (auto exact : kExact) {
    if (path == exact) return true;
  }
  return path.starts_with("/o/fx/gift/") || path.starts_with("/o/dock/viewer/");
}

bool is_asset_path(std::string_view path) { return path.starts_with("/o/assets/"); }

bool is_public_path(std::string_view path) {
  return path == "/o/ping" || path.starts_with("/o/assets/") || path.starts_with("/o/team-badge/");
}

struct ParsedUrl {
  std::string scheme;  // lower-cased
  std::string host;    // lower-cased, brackets kept for IPv6
  std::optional<std::uint16_t> port;
  std::string_view path;
};

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

// A small reading of absolute addresses, enough for the gate's rules: scheme, host, port, path.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
  text = trim(text);
  auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  std::string_view scheme = text.substr(0, sep);
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(scheme.front())) return std::nullopt;
  for (char c : scheme) {
    if (!(is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  std::string_view rest = text.substr(sep + 3);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  ParsedUrl url;
  url.scheme = ascii_lower(scheme);
  url.path = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (auto q = url.path.find_first_of("?#"); q != std::string_view::npos) url.path = url.path.substr(0, q);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      has_port = true;
      port = after.substr(1);
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    has_port = true;
    port = authority.substr(colon + 1);
  }
  if (host.empty() || host == "[]") return std::nullopt;
  for (char c : host) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 32 || b == 127 || c == '\\') return std::nullopt;
  }
  url.host = ascii_lower(host);
  if (has_port && !port.empty()) {
    if (port.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    url.port = static_cast<std::uint16_t>(value);
  }
  return url;
}

// The port the address names, when it is not its scheme's default.
std::optional<std::uint16_t> explicit_port(const ParsedUrl& url) {
  if (!url.port) return std::nullopt;
  if (default_port(url.scheme) == url.port) return std::nullopt;
  return url.port;
}

std::string logged_path_of(std::string_view path, LinkCode& code) {
  std::string logged;
  if (path.starts_with("/k/")) {
    auto slash = path.find('/', 3);
    logged =
        fmt::format("/k/{}{}", kEllipsis, slash == std::string_view::npos ? std::string_view() : path.substr(slash));
  } else {
    logged = std::string(path);
  }
  // The code may also stand elsewhere in the path (a second prefix, a page id): never log it.
  return code.redact(logged);
}

bool valid_target(std::string_view target) {
  if (target.empty() || target.front() != '/') return false;
  for (char c : target) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 32 || b == 127) return false;
  }
  return true;
}

bool referer_carries_code(const Request& request, std::uint16_t port, LinkCode& code) {
  auto host = header_text(request, "Host");
  if (!host) return false;
  std::string h = ascii_lower(trim(*host));
  auto referer = header_text(request, "Referer");
  if (!referer) return false;
  auto url = parse_absolute_url(*referer);
  if (!url || url->scheme != "http") return false;
  auto ref_port = explicit_port(*url);
  if (!ref_port) return false;
  if (fmt::format("{}:{}", url->host, *ref_port) != h || !host_is_local(h, port)) return false;
  auto link = split_link_path(url->path);
  return link && code.matches(link->code);
}

}  // namespace

bool host_is_local(std::string_view host, std::uint16_t port) {
  std::string lower = ascii_lower(host);
  std::string suffix = fmt::format(":{}", port);
  if (!lower.ends_with(suffix)) return false;
  std::string_view name = std::string_view(lower).substr(0, lower.size() - suffix.size());
  if (name == "127.0.0.1" || name == "localhost" || name == "[::1]") return true;
  for (auto link : kLinkHosts) {
    if (name == link) return true;
  }
  return false;
}

bool is_page_path(std::string_view path) noexcept {
  if (path == "/o/fx" || path == "/o/kb") return true;
  if (path.starts_with("/o/w/")) return one_segment(path.substr(5));
  if (path.starts_with("/o/top/")) return one_segment(path.substr(7));
  return false;
}

std::optional<LinkPath> split_link_path(std::string_view path) noexcept {
  if (!path.starts_with("/k/")) return std::nullopt;
  auto slash = path.find('/', 3);
  if (slash == std::string_view::npos) return std::nullopt;
  return LinkPath{path.substr(3, slash - 3), path.substr(slash)};
}

std::optional<std::string> url_origin(std::string_view text) {
  auto url = parse_absolute_url(text);
  if (!url) return std::nullopt;
  std::string origin = fmt::format("{}://{}", url->scheme, url->host);
  if (auto port = explicit_port(*url)) origin += fmt::format(":{}", *port);
  return origin;
}

std::optional<std::string> header_for_log(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(first_chars(*text, 80));
}

std::optional<GateOrigins> gate_origins_for(std::string_view maker_base_url) {
  while (maker_base_url.ends_with('/')) maker_base_url.remove_suffix(1);
  auto maker = url_origin(maker_base_url);
  if (!maker || !maker->starts_with("https://")) return std::nullopt;
  GateOrigins origins;
  for (auto origin : kWebViewOrigins) origins.web_views.emplace_back(origin);
  origins.maker = std::move(*maker);
  return origins;
}

GateOrigins default_gate_origins() { return *gate_origins_for(kDefaultHostedBaseUrl); }

GateVerdict evaluate_gate(const Request& request, std::uint16_t port, LinkCode& code, const GateOrigins& origins) {
  GateVerdict verdict;
  auto [path, query] = split_target(request.target);
  verdict.logged_path = logged_path_of(path, code);
  if (auto host = header_text(request, "Host")) verdict.host_lower = ascii_lower(trim(*host));

  // The link prefix.
  enum class LinkState { none, matching, wrong } link = LinkState::none;
  std::string_view effective = path;
  if (auto split = split_link_path(path)) {
    effective = split->rest;
    link = code.matches(split->code) ? LinkState::matching : LinkState::wrong;
  }

  // 1. host
  auto host = header_text(request, "Host");
  if (!host || !host_is_local(trim(*host), port)) verdict.reasons.push_back("host");

  // 2. origin
  bool websocket = is_websocket_route(effective);
  if (!is_asset_path(effective)) {
    auto raw_origin = request.headers.get("Origin");
    bool ok = false;
    if (!raw_origin) {
      ok = !websocket;
    } else if (usable_header_value(*raw_origin)) {
      std::string origin = ascii_lower(trim(*raw_origin));
      ok = origin.starts_with("http://") && host_is_local(std::string_view(origin).substr(7), port);
    }
    if (!ok) verdict.reasons.push_back("origin");
  }

  // 3. fetch-site
  auto site = header_text_lower(request, "Sec-Fetch-Site");
  if (is_data_route(effective) && site && *site != "none" && *site != "same-origin") {
    verdict.reasons.push_back("fetch-site");
  }

  if (!origins.app_view_key.empty()) {
    auto key = request.headers.get(kAppViewHeader);
    verdict.from_app = key && constant_time_equal(*key, origins.app_view_key);
  }

  // 4. frame
  auto dest = header_text_lower(request, "Sec-Fetch-Dest");
  bool framed = dest && (*dest == "iframe" || *dest == "frame" || *dest == "embed" || *dest == "object" ||
                         *dest == "fencedframe");
  if (framed && site && (*site == "cross-site" || *site == "same-site")) {
    bool ok = false;
    if (auto referer = header_text(request, "Referer")) {
      if (auto origin = url_origin(*referer)) {
        for (const auto& web_view : origins.web_views) ok = ok || *origin == web_view;
        ok = ok || (!origins.maker.empty() && *origin == origins.maker && is_page_path(effective));
      }
    }
    // The application's own web views send no Referer from their scheme: their key stands for it.
    ok = ok || verdict.from_app;
    if (!ok) verdict.reasons.push_back("frame");
  }

  // 5. method
  if (request.method != "GET" && request.method != "HEAD") verdict.reasons.push_back("method");

  // 6. code
  bool code_ok = false;
  if (websocket) {
    code_ok = link == LinkState::matching;
  } else if (link == LinkState::matching) {
    code_ok = true;
  } else if (link == LinkState::wrong) {
    code_ok = false;
  } else if (is_public_path(effective)) {
    code_ok = true;
  } else {
    code_ok = referer_carries_code(request, port, code);
  }
  if (!code_ok) verdict.reasons.push_back("code");

  if (!verdict.reasons.empty()) return verdict;
  verdict.pass = true;
  if (link == LinkState::none) {
    verdict.target = request.target;
  } else {
    verdict.target = std::string(effective);
    if (query) verdict.target += fmt::format("?{}", *query);
    verdict.bad_target = !valid_target(verdict.target);
  }
  return verdict;
}

Response refusal_response(const GateVerdict& verdict) {
  if (verdict.reasons.size() == 1 && verdict.reasons.front() == "code") {
    Response response = empty_response(404);
    response.headers.add("Content-Type", "text/plain; charset=utf-8");
    response.headers.add("Cache-Control", "no-store");
    return response;
  }
  return empty_response(403);
}

void harden_response(Response& response, std::string_view host_lower) {
  if (auto policy = response.headers.get("Content-Security-Policy")) {
    static constexpr std::string_view kConnect = "connect-src 'self';";
    std::string value(*policy);
    if (usable_header_value(value) && value.find(kConnect) != std::string::npos) {
      std::string rewritten = value;
      replace_all(rewritten, kConnect, fmt::format("connect-src 'self' ws://{};", host_lower));
      if (usable_header_value(rewritten)) response.headers.set("Content-Security-Policy", std::move(rewritten));
    }
  } else {
    response.headers.set("Content-Security-Policy",
                         "default-src 'none'; img-src 'self' data:; style-src 'self'; font-src 'self'; "
                         "frame-ancestors 'self'");
  }
  response.headers.set("X-Content-Type-Options", "nosniff");
  response.headers.set("Referrer-Policy", "same-origin");
  if (!response.headers.get("Cache-Control")) response.headers.set("Cache-Control", "no-cache");
}

boost::json::value refusal_to_json(const RefusalRecord& record) {
  auto optional = [](const std::optional<std::string>& text) -> boost::json::value {
    if (!text) return nullptr;
    return boost::json::value(*text);
  };
  boost::json::object object;
  object["at"] = record.at;
  object["path"] = record.path;
  object["reason"] = record.reason;
  object["host"] = optional(record.host);
  object["origin"] = optional(record.origin);
  object["fetch_site"] = optional(record.fetch_site);
  object["fetch_dest"] = optional(record.fetch_dest);
  object["referer"] = optional(record.referer);
  return object;
}

RefusalRecord make_refusal(const Request& request, const GateVerdict& verdict, std::uint64_t at_s) {
  RefusalRecord record;
  record.at = at_s;
  record.path = std::string(first_chars(verdict.logged_path, 80));
  record.reason = fmt::format("{}", fmt::join(verdict.reasons, ","));
  record.host = header_for_log(header_text(request, "Host"));
  record.origin = header_for_log(header_text(request, "Origin"));
  record.fetch_site = header_for_log(header_text_lower(request, "Sec-Fetch-Site"));
  record.fetch_dest = header_for_log(header_text_lower(request, "Sec-Fetch-Dest"));
  if (auto referer = header_text(request, "Referer")) record.referer = header_for_log(url_origin(*referer));
  return record;
}

void RefusalLog::record(RefusalRecord record) {
  std::lock_guard lock(mutex_);
  if (records_.size() >= kCapacity) records_.pop_front();
  records_.push_back(std::move(record));
}

std::vector<RefusalRecord> RefusalLog::recent() const {
  std::lock_guard lock(mutex_);
  return {records_.begin(), records_.end()};
}

std::optional<std::uint64_t> RefusalLog::admit_line(const std::string& reason, std::uint64_t now_ms) {
  std::lock_guard lock(mutex_);
  auto [it, first] = lines_.try_emplace(reason);
  LineBudget& budget = it->second;
  if (!first && now_ms >= budget.last_ms && now_ms - budget.last_ms < kLineIntervalMs) {
    ++budget.folded;
    return std::nullopt;
  }
  budget.last_ms = now_ms;
  return std::exchange(budget.folded, 0);
}

void log_refusal(const Request& request, const GateVerdict& verdict, std::uint64_t folded) {
  std::string fields = fmt::format("path={} reason={}", verdict.logged_path, fmt::join(verdict.reasons, ","));
  if (auto origin = header_text(request, "Origin")) fields += fmt::format(" origin={}", *origin);
  if (auto site = header_text_lower(request, "Sec-Fetch-Site")) fields += fmt::format(" fetch_site={}", *site);
  if (auto dest = header_text_lower(request, "Sec-Fetch-Dest")) fields += fmt::format(" fetch_dest={}", *dest);
  if (folded > 0) fields += fmt::format(" folded={}", folded);
  gate_log().warn("overlay server: request refused {}", fields);
}

}  // namespace trovalen::overlay
