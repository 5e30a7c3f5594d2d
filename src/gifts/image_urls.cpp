#include "gifts/image_urls.h"

#include "base/text.h"
#include "gifts/internal/address.h"
#include "net/curl_url.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace trovalen::gifts {
namespace {

using net::curl_url_part;
using net::CurlUrlHandle;

using internal::is_ip_literal;
using internal::parse_address;

constexpr std::string_view kImageUrlPunctuation = "-._~:/?#[]@!$&*+,;=%";

// Whether the address, as written, carries user information: an "@" in its authority, even with
// an empty name before it (which some parsers drop and others report).
bool written_with_user_info(std::string_view text) {
  const std::size_t start = text.find("://");
  if (start == std::string_view::npos) return false;
  const std::string_view rest = text.substr(start + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return authority.find('@') != std::string_view::npos;
}

bool allowed_image_url_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return kImageUrlPunctuation.find(c) != std::string_view::npos;
}

}  // namespace

bool is_tiktok_cdn_host(std::string_view host) noexcept {
  for (std::string_view domain : kImageCdnDomains) {
    if (host.size() < domain.size() + 2) continue;
    const std::size_t start = host.size() - domain.size();
    if (host[start - 1] != '.') continue;
    if (ascii_iequals(host.substr(start), domain)) return true;
  }
  return false;
}

namespace {

bool cdn_image_url_accepted(std::string_view trimmed) {
  if (trimmed.size() < 8 || trimmed.size() > 1024) return false;
  if (!trimmed.starts_with("https://")) return false;
  if (!std::all_of(trimmed.begin(), trimmed.end(), allowed_image_url_char)) return false;
  if (written_with_user_info(trimmed)) return false;
  auto parsed = parse_address(trimmed);
  if (!parsed) return false;
  const net::UrlParts& parts = parsed->parts;
  if (parts.host.empty() || is_ip_literal(parts.host) || !is_tiktok_cdn_host(parts.host)) return false;
  if (parts.host.find('%') != std::string::npos) return false;
  return parts.scheme == "https" && !parts.explicit_port && !parts.has_credentials;
}

}  // namespace

std::optional<std::string> tiktok_cdn_image_url(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (!cdn_image_url_accepted(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> CdnImageUrlCache::check(std::string_view text) const {
  constexpr std::size_t kRemembered = 4096;
  const std::string_view trimmed = trim_white_space(text);
  bool accepted = false;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = answers_.find(trimmed); found != answers_.end()) {
      accepted = found->second;
    } else {
      accepted = cdn_image_url_accepted(trimmed);
      if (answers_.size() >= kRemembered) answers_.clear();
      answers_.emplace(std::string(trimmed), accepted);
    }
  }
  if (!accepted) return std::nullopt;
  return std::string(trimmed);
}

std::expected<net::UrlParts, std::string> check_cdn_download_url(bool local_test, std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  auto parsed = parse_address(trimmed);
  if (!parsed) return std::unexpected(fmt::format("URL invalide ({})", parsed.error()));
  net::UrlParts& parts = parsed->parts;
  // Any user information ("https://@host/", an empty name included) is refused.
  if (parsed->user_name || parsed->password || parts.has_credentials || written_with_user_info(trimmed)) {
    return std::unexpected(std::string("URL avec identifiants refusée"));
  }
  // The download requests the address written back by this parse; a host that a second reading
  // would decode differently ("%2f" turning into a "/") is refused, so that the host checked is
  // the host reached.
  if (parts.host.find('%') != std::string::npos)
    return std::unexpected(fmt::format("hôte non autorisé : {}", parts.host));
  if (auto again = parse_address(parts.url); !again || again->parts.host != parts.host) {
    return std::unexpected(fmt::format("hôte non autorisé : {}", parts.host));
  }
  if (local_test) {
    if (parts.scheme == "http" && parts.host == "127.0.0.1") return std::move(parts);
    return std::unexpected(fmt::format("hors politique de test : {}", parts.url));
  }
  if (parts.scheme != "https") return std::unexpected(fmt::format("schéma refusé : {}", parts.scheme));
  if (parts.explicit_port) return std::unexpected(std::string("port non standard refusé"));
  if (parts.host.empty()) return std::unexpected(std::string("URL sans hôte"));
  if (is_ip_literal(parts.host)) return std::unexpected(std::string("adresse IP refusée"));
  if (!is_tiktok_cdn_host(parts.host)) return std::unexpected(fmt::format("hôte non autorisé : {}", parts.host));
  return std::move(parts);
}

net::RedirectRule download_redirect_rule(bool local_test) {
  return [local_test](const std::string& target,
                      const std::vector<std::string>& visited) -> std::expected<void, net::RedirectRefusal> {
    if (visited.size() >= 3) return std::unexpected(net::RedirectRefusal::too_many("trop de redirections"));
    if (auto checked = check_cdn_download_url(local_test, target); !checked) {
      return std::unexpected(net::RedirectRefusal::target(fmt::format("redirection refusée : {}", checked.error())));
    }
    return {};
  };
}

namespace internal {

std::expected<ParsedAddress, std::string> parse_address(std::string_view text) {
  CurlUrlHandle handle(curl_url());
  if (!handle) return std::unexpected(std::string("out of memory"));
  const std::string owned(text);
  if (CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
      code != CURLUE_OK) {
    return std::unexpected(std::string(curl_url_strerror(code)));
  }
  auto whole = curl_url_part(handle.get(), CURLUPART_URL, CURLU_PUNYCODE);
  auto scheme = curl_url_part(handle.get(), CURLUPART_SCHEME);
  if (!whole || !scheme) return std::unexpected(std::string(curl_url_strerror(CURLUE_MALFORMED_INPUT)));
  ParsedAddress parsed;
  parsed.parts.url = std::move(*whole);
  parsed.parts.scheme = ascii_lower(*scheme);
  auto host = curl_url_part(handle.get(), CURLUPART_HOST, CURLU_PUNYCODE);
  if (!host) host = curl_url_part(handle.get(), CURLUPART_HOST);
  parsed.parts.host = host ? ascii_lower(*host) : std::string();
  auto port = curl_url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (port) std::from_chars(port->data(), port->data() + port->size(), parsed.parts.port);
  parsed.parts.explicit_port = curl_url_part(handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).has_value();
  auto user = curl_url_part(handle.get(), CURLUPART_USER);
  parsed.user_name = user && !user->empty();
  parsed.password = curl_url_part(handle.get(), CURLUPART_PASSWORD).has_value();
  auto path = curl_url_part(handle.get(), CURLUPART_PATH);
  parsed.path = path ? std::move(*path) : std::string();
  parsed.parts.has_credentials = parsed.user_name || parsed.password;
  return parsed;
}

bool is_ip_literal(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') return true;
  std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return true;
  std::string_view last = host;
  if (last.back() == '.') last.remove_suffix(1);
  if (auto dot = last.rfind('.'); dot != std::string_view::npos) last.remove_prefix(dot + 1);
  if (last.empty()) return false;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    return std::all_of(last.begin() + 2, last.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  }
  return std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ascii_origin(const net::UrlParts& parts) {
  static constexpr std::string_view kSpecial[] = {"http", "https", "ws", "wss", "ftp"};
  bool special = false;
  for (std::string_view scheme : kSpecial) special = special || parts.scheme == scheme;
  if (!special || parts.host.empty()) return "null";
  if (parts.explicit_port) return fmt::format("{}://{}:{}", parts.scheme, parts.host, parts.port);
  return fmt::format("{}://{}", parts.scheme, parts.host);
}

}  // namespace internal

}  // namespace trovalen::gifts
