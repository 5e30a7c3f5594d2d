// Where the web hooks of a custom game brought by a scene may send live data: hosts are read
// from the address (placeholders replaced by their samples), local-network addresses are
// refused, and every other host (loopback included) must be confirmed by the user before the
// game is added. A domain name is never taken for local from its spelling: what it resolves to is
// judged when a request is sent, by `classify_ip_address`.
#pragma once

#include "custom_games/records.h"

#include <boost/asio/ip/address.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::custom_games {

struct WebhookHost {
  std::optional<boost::asio::ip::address> address;  // none: a domain name
  std::string name;                                 // the host as the parsed address writes it
};

enum class AddressClass : std::uint8_t { loopback, local_network, other };

// Loopback: 127.0.0.0/8, ::1 and ::ffff:127.0.0.0/104. Local network: 0.0.0.0/8, 10.0.0.0/8,
// 100.64.0.0/10, 169.254.0.0/16, 172.16.0.0/12, 192.168.0.0/16, multicast 224.0.0.0/4; ::,
// IPv4-compatible ::/96, 64:ff9b::/96, 2002::/16, fc00::/7, fe80::/10, fec0::/10, multicast
// ff00::/8, and an IPv4-mapped address by its IPv4 address.
[[nodiscard]] AddressClass classify_ip_address(const boost::asio::ip::address& address);

[[nodiscard]] std::optional<WebhookHost> webhook_host(std::string_view url);
[[nodiscard]] bool is_loopback_webhook_host(const WebhookHost& host);
// The general check of a web-hook address, then the refusal of local-network addresses.
[[nodiscard]] std::expected<void, std::string> check_imported_webhook_url(std::string_view url);
// Why an imported game's web hook may not open a connection to `resolved`, the address its host
// `host` resolved to at send time: a local-network address never; a loopback address only when
// the web hook's own host is a loopback one (the host the user confirmed at import). None when
// the connection may go ahead.
[[nodiscard]] std::optional<std::string> imported_connection_refusal(const WebhookHost& host,
                                                                     const boost::asio::ip::address& resolved);
// The host labels of the web hooks, sorted, each once: loopback ones too.
[[nodiscard]] std::vector<std::string> webhook_hosts_to_confirm(const std::vector<CustomAction>& actions);

}  // namespace trovalen::custom_games
