#include "net/url.h"

#include "base/text.h"

#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <charconv>

namespace trovalen::net {

namespace {}  // namespace

std::string Url::target() const {
  std::string out = path.empty() ? std::string("/") : path;
  if (query) {
    out += '?';
    out += *query;
  }
  return out;
}

std::string Url::host_header() const {
  if (!port) return host;
  return host + ':' + std::to_string(*port);
}

bool Url::is_loopback_base() const {
  return scheme == "http" && (host == "localhost" || host == "127.0.0.1") && !has_userinfo && !has_fragment && !query &&
         (path.empty() || path == "/");
}

bool Url::is_loopback_target(std::uint16_t expected_port) const {
  return scheme == "http" && host == "127.0.0.1" && port_in_use == expected_port && !has_userinfo && !has_fragment;
}

bool is_safe_request_target(std::string_view target) noexcept {
  return !target.empty() && std::ranges::all_of(target, [](unsigned char c) { return c >= 0x21 && c <= 0x7E; });
}

std::expected<Url, std::string> parse_address(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::unexpected(parsed.error().message());
  const boost::urls::url_view& u = *parsed;

  if (!u.has_authority() || u.encoded_host().empty()) return std::unexpected("adresse sans hôte");

  Url url;
  url.scheme = ascii_lower(u.scheme());
  if (u.host_type() == boost::urls::host_type::ipvfuture) return std::unexpected("adresse IP d'une forme inconnue");
  std::string_view host = u.encoded_host();
  // Percent escapes in a host name could hide any byte, and a name outside ASCII would need an
  // IDNA conversion: both are refused rather than guessed at.
  if (host.find('%') != std::string_view::npos && u.host_type() != boost::urls::host_type::ipv6)
    return std::unexpected("nom d'hôte encodé ou hors ASCII refusé");
  if (std::ranges::any_of(host, [](unsigned char c) { return c < 0x21 || c > 0x7E; }))
    return std::unexpected("nom d'hôte hors ASCII refusé");
  url.host = ascii_lower(host);

  std::uint16_t default_port = boost::urls::default_port(boost::urls::string_to_scheme(url.scheme));
  std::uint16_t port = default_port;
  if (u.has_port() && !u.port().empty()) {
    std::string_view digits = u.port();
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size() || value == 0 || value > 65535)
      return std::unexpected("port invalide : " + std::string(digits));
    port = static_cast<std::uint16_t>(value);
    if (port != default_port) url.port = port;
  }
  url.port_in_use = port;

  url.has_userinfo = u.has_userinfo();
  url.has_fragment = u.has_fragment();
  url.path = u.encoded_path();
  // Boost 1.81 reads "http://h:12ab/" as the port 12 and the path "ab/": after an authority a
  // path must start with "/".
  if (!url.path.empty() && url.path.front() != '/') return std::unexpected("adresse illisible : chemin sans « / »");
  if (u.has_query()) url.query = std::string(u.encoded_query());
  if (!is_safe_request_target(url.target())) return std::unexpected("octet interdit dans la cible de la requête");
  return url;
}

}  // namespace trovalen::net
