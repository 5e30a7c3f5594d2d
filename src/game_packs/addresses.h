// The addresses the game packs fetch from: the maker's game-pack service and its files, the
// download addresses that collaborators' entries give (public https names only, checked again at
// each redirect and, at connection time, the address the name resolves to), and the catalogue
// service's files.
#pragma once

#include "net/http_client.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::game_packs {

// An address taken apart the way a browser reads one, for the checks below.
struct WebAddress {
  std::string scheme;     // lower case
  std::string host;       // lower case
  bool has_port = false;  // a port other than the scheme's default
  bool has_userinfo = false;
  bool has_query = false;
  bool has_fragment = false;
  std::string path;
};

// Nothing for text that does not read as an absolute address with a host.
[[nodiscard]] std::optional<WebAddress> parse_web_address(std::string_view text);

// Whether a host is an IP address as a browser reads hosts: a bracketed IPv6 literal, or a name
// whose last label is a number (decimal, octal "0…" or hexadecimal "0x…"), which makes the whole
// host an IPv4 address ("127.1", "0x7f.0.0.1", "2130706433").
[[nodiscard]] bool host_is_ip_address(std::string_view host);

// Whether a collaborator game's package may be fetched from `text`: https, no port, no user name
// or password, no query or fragment, a host that is a name with at least one dot, not an IP
// address, not "localhost" nor a name ending in ".localhost".
[[nodiscard]] bool is_public_https_url(std::string_view text);

// Whether `text` is on the game-pack service: https, the host of `base_url` exactly, no port of
// its own, no user name or password.
[[nodiscard]] bool is_game_pack_address(std::string_view base_url, std::string_view text);

// The service's base address with its trailing "/" dropped, then each segment appended
// percent-encoded ("a b" becomes "a%20b"; a "/" inside a segment is encoded).
[[nodiscard]] std::string file_url(std::string_view base_url, const std::vector<std::string>& segments);

// `relative` resolved against `base` (a base whose path ends with "/"): the address, or the
// parser's description.
[[nodiscard]] std::expected<std::string, std::string> resolve_address(std::string_view base, std::string_view relative);

// Refuses, at connection time, a loopback, private or link-local address (and their IPv6 forms),
// so that a public name that resolves to one does not reach the streamer's own network; with
// `loopback_allowed` (tests only) loopback addresses pass.
[[nodiscard]] net::AddressCheck public_peer_check(bool loopback_allowed);

// Follows at most 10 redirects, each to an address `is_public_https_url` accepts but for its query.
[[nodiscard]] net::RedirectPolicy public_redirects();

}  // namespace trovalen::game_packs
