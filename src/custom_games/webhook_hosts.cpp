#include "custom_games/webhook_hosts.h"

#include "base/text.h"
#include "custom_games/checks.h"
#include "net/url.h"
#include "webhook_address/address.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::custom_games {

namespace {

namespace ip = boost::asio::ip;

bool in_v4(std::uint32_t address, std::uint32_t network, unsigned prefix) {
  const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return (address & mask) == (network & mask);
}

bool in_v6(const ip::address_v6::bytes_type& bytes, std::initializer_list<std::uint8_t> network, unsigned prefix) {
  ip::address_v6::bytes_type net{};
  std::copy(network.begin(), network.end(), net.begin());
  for (unsigned bit = 0; bit < prefix; ++bit) {
    const unsigned byte = bit / 8;
    const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
    if ((bytes[byte] & mask) != (net[byte] & mask)) return false;
  }
  return true;
}

AddressClass classify_v4(const ip::address_v4& address) {
  const std::uint32_t a = address.to_uint();
  if (in_v4(a, 0x7F000000, 8)) return AddressClass::loopback;
  const bool local = in_v4(a, 0x00000000, 8) || in_v4(a, 0x0A000000, 8) || in_v4(a, 0x64400000, 10) ||
                     in_v4(a, 0xA9FE0000, 16) || in_v4(a, 0xAC100000, 12) || in_v4(a, 0xC0A80000, 16) ||
                     in_v4(a, 0xE0000000, 4);
  return local ? AddressClass::local_network : AddressClass::other;
}

}  // namespace

AddressClass classify_ip_address(const ip::address& address) {
  if (address.is_v4()) return classify_v4(address.to_v4());
  const ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) return classify_v4(ip::make_address_v4(ip::v4_mapped, v6));
  if (v6.is_loopback()) return AddressClass::loopback;
  const auto bytes = v6.to_bytes();
  const bool local = in_v6(bytes, {}, 96)  // ::, IPv4-compatible addresses
                     || in_v6(bytes, {0x00, 0x64, 0xFF, 0x9B}, 96) || in_v6(bytes, {0x20, 0x02}, 16) ||
                     in_v6(bytes, {0xFC}, 7) || in_v6(bytes, {0xFE, 0x80}, 10) || in_v6(bytes, {0xFE, 0xC0}, 10) ||
                     in_v6(bytes, {0xFF}, 8);
  return local ? AddressClass::local_network : AddressClass::other;
}

std::optional<WebhookHost> webhook_host(std::string_view url) {
  auto parsed = net::parse_address(webhook_address::render_sample_address(url));
  if (!parsed || parsed->host.empty()) return std::nullopt;
  WebhookHost host{std::nullopt, parsed->host};
  boost::system::error_code ec;
  if (host.name.size() > 2 && host.name.front() == '[' && host.name.back() == ']') {
    auto v6 = ip::make_address_v6(host.name.substr(1, host.name.size() - 2), ec);
    if (!ec) host.address = ip::address(v6);
  } else {
    auto v4 = ip::make_address_v4(host.name, ec);
    // Only the dotted form of four numbers reads as an address; every other spelling is a name.
    if (!ec && v4.to_string() == host.name) host.address = ip::address(v4);
  }
  return host;
}

bool is_loopback_webhook_host(const WebhookHost& host) {
  if (host.address) return classify_ip_address(*host.address) == AddressClass::loopback;
  std::string_view name = host.name;
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return ascii_iequals(name, "localhost");
}

std::expected<void, std::string> check_imported_webhook_url(std::string_view url) {
  auto checked = check_webhook_url(url);
  if (!checked) return std::unexpected(std::move(checked.error()));
  auto host = webhook_host(*checked);
  if (host && host->address && classify_ip_address(*host->address) == AddressClass::local_network) {
    return std::unexpected(fmt::format("adresse du réseau local refusée dans une scène importée ({})",
                                       webhook_address::webhook_host_label(*checked)));
  }
  return {};
}

std::optional<std::string> imported_connection_refusal(const WebhookHost& host, const ip::address& resolved) {
  switch (classify_ip_address(resolved)) {
    case AddressClass::local_network:
      return fmt::format("adresse du réseau local refusée pour un jeu importé ({} → {})", host.name,
                         resolved.to_string());
    case AddressClass::loopback:
      if (is_loopback_webhook_host(host)) return std::nullopt;
      return fmt::format("adresse locale refusée pour un jeu importé ({} → {})", host.name, resolved.to_string());
    case AddressClass::other: break;
  }
  return std::nullopt;
}

std::vector<std::string> webhook_hosts_to_confirm(const std::vector<CustomAction>& actions) {
  std::vector<std::string> labels;
  for (const auto& action : actions) {
    const auto* hook = std::get_if<WebhookAction>(&action.kind);
    if (hook == nullptr) continue;
    if (std::string label = webhook_address::webhook_host_label(hook->url); !label.empty())
      labels.push_back(std::move(label));
  }
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  return labels;
}

}  // namespace trovalen::custom_games
