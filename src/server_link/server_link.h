// The settings of a game-server console connection shared by every console link (the Minecraft
// link's and the custom games'): how commands travel, and the checks of the server's address and
// secret, each taking the connection method.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {

// How a console connection carries commands: Source RCON, or the ServerTap plug-in's HTTP API.
enum class ConnectionMethod : std::uint8_t { rcon, servertap };

// "rcon" or "servertap".
[[nodiscard]] std::string_view method_name(ConnectionMethod method) noexcept;

// " ServerTap " -> servertap, "RCON" -> rcon (trimmed, ASCII letters lowered); else a French refusal.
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

// Whether an address that check_server_address returned stays on this computer: "localhost",
// 127.0.0.0/8, [::1] or an IPv4-mapped 127 address. Any other name counts as remote: what it
// resolves to is not guessed.
[[nodiscard]] bool is_loopback_server(std::string_view host);

// Only visible ASCII (33 to 126): what a ServerTap key may hold, since it travels in a header.
[[nodiscard]] bool visible_ascii(std::string_view text) noexcept;

}  // namespace trovalen
