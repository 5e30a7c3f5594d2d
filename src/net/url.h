// The one reading of the addresses of local peers (game mods, web hooks, loopback services): an
// absolute address taken apart by Boost.URL, with the request target and the Host header a
// request to it carries. Every module that writes a request line or a Host header for such an
// address goes through here, so that they all agree on the port and on what may reach the wire.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::net {

struct Url {
  std::string scheme;                 // lower case
  std::string host;                   // lower-case ASCII; an IPv6 literal keeps its brackets ("[::1]")
  std::optional<std::uint16_t> port;  // the port written, none when absent or the scheme's default
  std::uint16_t port_in_use = 0;      // `port`, else the scheme's default (0 for a scheme without one)
  bool has_userinfo = false;          // a user name or a password, even empty ("http://@host")
  bool has_fragment = false;
  std::string path;                  // as written, percent-encoded; empty when nothing follows the authority
  std::optional<std::string> query;  // as written, without the "?"; none when there is no "?"

  // The request target of the request line: the path ("/" when empty), then "?" and the query.
  [[nodiscard]] std::string target() const;

  // The Host header: the host, then ":" and the port only when the address names a port other
  // than its scheme's default ("localhost:5004", but "localhost" for "http://localhost:80/").
  [[nodiscard]] std::string host_header() const;

  // Whether this is the base address of a mod on the streamer's PC: scheme "http", host
  // "localhost" or "127.0.0.1", no user name or password, the path "/" or nothing, no query and
  // no fragment.
  [[nodiscard]] bool is_loopback_base() const;

  // Whether a request URL stays on the mod at 127.0.0.1 `port`: scheme "http", host "127.0.0.1",
  // that port, no user name or password, no fragment. A path that starts with "@" or ":" would
  // otherwise turn "http://127.0.0.1:P" + path into another host.
  [[nodiscard]] bool is_loopback_target(std::uint16_t expected_port) const;
};

// Takes an absolute address apart. Refused, with the parser's message or a French sentence:
// text that is not an absolute URI with a host, a host written with percent escapes or holding bytes outside
// ASCII (no IDNA guess), a port that is not a number from 1 to 65535, and a request target with
// a byte outside 0x21-0x7E.
[[nodiscard]] std::expected<Url, std::string> parse_address(std::string_view text);

// Whether every byte of a request target lies in 0x21-0x7E (and it is not empty): a space or a
// control byte would let the target end the request line early or add a header.
[[nodiscard]] bool is_safe_request_target(std::string_view target) noexcept;

}  // namespace trovalen::net
