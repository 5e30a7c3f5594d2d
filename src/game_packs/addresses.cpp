#include "game_packs/addresses.h"

#include "base/text.h"

#include <arpa/inet.h>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace trovalen::game_packs {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool all_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return 0;
}

bool path_segment_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

bool refused_v4(const std::uint8_t* a, bool loopback_allowed) {
  if (a[0] == 127) return !loopback_allowed;
  return a[0] == 0 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168) ||
         (a[0] == 169 && a[1] == 254);
}

bool refused_v6(const std::uint8_t* a, bool loopback_allowed) {
  static constexpr std::array<std::uint8_t, 16> kZero{};
  static constexpr std::array<std::uint8_t, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a, kMapped.data(), kMapped.size()) == 0) return refused_v4(a + 12, loopback_allowed);
  if (std::memcmp(a, kZero.data(), 15) == 0) {
    if (a[15] == 1) return !loopback_allowed;  // ::1
    if (a[15] == 0) return true;               // ::
  }
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return true;  // fe80::/10, link-local
  return (a[0] & 0xFE) == 0xFC;                            // fc00::/7, unique local
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view text) {
  const auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed || !parsed->has_authority()) return std::nullopt;
  WebAddress out;
  out.scheme = ascii_lower(std::string_view(parsed->scheme()));
  const std::string_view host = parsed->encoded_host();
  if (host.empty() || host.find('%') != std::string_view::npos) return std::nullopt;
  out.host = ascii_lower(host);
  if (parsed->has_port()) {
    std::string_view port = parsed->port();
    if (!port.empty()) {
      if (!all_digits(port)) return std::nullopt;
      std::uint32_t value = 0;
      for (char c : port) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
      }
      out.has_port = value != default_port(out.scheme);
    }
  }
  out.has_userinfo = parsed->has_userinfo();
  out.has_query = parsed->has_query();
  out.has_fragment = parsed->has_fragment();
  out.path = std::string(parsed->encoded_path());
  return out;
}

bool host_is_ip_address(std::string_view host) {
  if (host.starts_with('[')) return true;
  std::string_view rest = host;
  if (rest.ends_with('.') && rest.size() > 1) rest.remove_suffix(1);
  const auto dot = rest.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
  if (all_digits(last)) return true;
  return (last.starts_with("0x") || last.starts_with("0X")) && all_hex(last.substr(2));
}

namespace {

bool public_https(const std::optional<WebAddress>& address) {
  if (!address || address->scheme != "https" || address->has_port || address->has_userinfo) return false;
  std::string_view host = address->host;
  if (host_is_ip_address(host)) return false;
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.find('.') == std::string_view::npos) return false;
  return host != "localhost" && !host.ends_with(".localhost");
}

}  // namespace

bool is_public_https_url(std::string_view text) {
  const auto address = parse_web_address(text);
  return public_https(address) && !address->has_query && !address->has_fragment;
}

bool is_game_pack_address(std::string_view base_url, std::string_view text) {
  const auto base = parse_web_address(base_url);
  const auto address = parse_web_address(text);
  return base && address && address->scheme == "https" && address->host == base->host && !address->has_port &&
         !address->has_userinfo;
}

std::string file_url(std::string_view base_url, const std::vector<std::string>& segments) {
  std::string out(base_url);
  if (out.ends_with('/')) out.pop_back();
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const std::string& segment : segments) {
    out += '/';
    for (char c : segment) {
      if (path_segment_char(c)) {
        out += c;
      } else {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
      }
    }
  }
  return out;
}

std::expected<std::string, std::string> resolve_address(std::string_view base, std::string_view relative) {
  const auto parsed_base = boost::urls::parse_absolute_uri(base);
  if (!parsed_base) return std::unexpected(parsed_base.error().message());
  const auto reference = boost::urls::parse_relative_ref(relative);
  if (!reference) return std::unexpected(reference.error().message());
  boost::urls::url out;
  if (auto resolved = boost::urls::resolve(*parsed_base, *reference, out); !resolved) {
    return std::unexpected(resolved.error().message());
  }
  return std::string(out.buffer());
}

net::AddressCheck public_peer_check(bool loopback_allowed) {
  return [loopback_allowed](const std::string& numeric) -> std::optional<std::string> {
    std::uint8_t bytes[16] = {};
    if (inet_pton(AF_INET, numeric.c_str(), bytes) == 1) {
      if (refused_v4(bytes, loopback_allowed)) return "adresse du réseau local refusée";
      return std::nullopt;
    }
    if (inet_pton(AF_INET6, numeric.c_str(), bytes) == 1) {
      if (refused_v6(bytes, loopback_allowed)) return "adresse du réseau local refusée";
      return std::nullopt;
    }
    return "adresse de connexion illisible";
  };
}

net::RedirectPolicy public_redirects() {
  return net::RedirectPolicy::rule(
      [](const std::string& target,
         const std::vector<std::string>& visited) -> std::expected<void, net::RedirectRefusal> {
        if (visited.size() > 10) return std::unexpected(net::RedirectRefusal::too_many("trop de redirections"));
        // A download's redirect may carry a query (a storage service's signed address).
        if (!public_https(parse_web_address(target))) {
          return std::unexpected(net::RedirectRefusal::target("redirection vers une adresse refusée"));
        }
        return {};
      });
}

}  // namespace trovalen::game_packs
