// The checks of a console connection's address and secret, shared by every console connection
// (the custom games' and the Minecraft link's), each taking the connection method.
#pragma once

#include "custom_games/records.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::custom_games {

// " ServerTap " -> servertap, "RCON" -> rcon; anything else is refused.
[[nodiscard]] std::expected<ConnectionMethod, std::string> parse_connection_method(std::string_view text);

// The server's host as the connection will use it: trimmed, trailing "/" removed; ServerTap may
// keep an "http://" or "https://" scheme (written in lower case); a host name of letters, digits,
// "-" and "." or a bracketed IPv6 address. A port written in the address is refused.
[[nodiscard]] std::expected<std::string, std::string> check_server_address(ConnectionMethod method,
                                                                           std::string_view text);

// The secret as it will be used (ServerTap keys trimmed, RCON passwords kept as typed), none for
// an absent or empty one, or the refusal.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> check_secret(
    ConnectionMethod method, const std::optional<std::string>& text);

}  // namespace trovalen::custom_games
