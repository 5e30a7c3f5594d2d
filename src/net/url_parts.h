// Absolute-address parsing and relative-reference resolution (libcurl's URL parser), shared by
// the HTTP client and the redirect rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trovalen::net {

struct UrlParts {
  std::string url;               // the whole address as the parser writes it back
  std::string scheme;            // lower case
  std::string host;              // lower case; IPv6 literals in brackets ("[::1]"); empty when none
  int port = 0;                  // the port in use: the explicit one, else the scheme's default (0 when unknown)
  bool explicit_port = false;    // a port other than the scheme's default was written
  bool has_credentials = false;  // a user name or a password
};

// Parses an absolute address of any scheme; nothing when it is not one.
std::optional<UrlParts> parse_url(std::string_view url);

// The text as an application/x-www-form-urlencoded value: ASCII letters, digits and "*-._" stay,
// a space becomes "+", every other byte "%XX" (upper-case hexadecimal).
std::string form_encode(std::string_view text);

// Resolves `reference` (absolute or relative, as in a Location header) against `base`.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);

}  // namespace trovalen::net
