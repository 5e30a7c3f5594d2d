// The address parse shared by the catalogue's address checks: scheme and host lower-cased,
// international hosts in their ASCII form, a default port dropped; the error is the parser's own
// message.
#pragma once

#include "net/url_parts.h"

#include <expected>
#include <string>
#include <string_view>

namespace trovalen::gifts::internal {

struct ParsedAddress {
  net::UrlParts parts;
  std::string path;
  bool user_name = false;  // a non-empty user name
  bool password = false;   // any password, even an empty one
};

[[nodiscard]] std::expected<ParsedAddress, std::string> parse_address(std::string_view text);

// An IPv6 literal, or a host that a browser reads as an IPv4 address (its last label a number).
bool is_ip_literal(std::string_view host);

// "scheme://host[:port]" for http, https, ws, wss and ftp addresses with a host; "null" otherwise.
std::string ascii_origin(const net::UrlParts& parts);

}  // namespace trovalen::gifts::internal
