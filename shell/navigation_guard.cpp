#include "shell/navigation_guard.h"

#include "base/logging.h"
#include "base/text.h"
#include "shell/shell_identity.h"

#include <boost/url/parse.hpp>

namespace trovalen::shell {
namespace {

constexpr auto navigation_guard_log = logging::logger<"trovalen_app">;

bool is_app(const Address& a) { return a.scheme == kAppScheme && a.host == kAppHost; }

bool is_overlay(const Address& a, std::uint32_t overlay_port) {
  if (overlay_port == 0 || a.scheme != "http" || a.host != "127.0.0.1") return false;
  std::uint32_t port = a.port ? *a.port : 80;
  return port == overlay_port;
}

}  // namespace

std::optional<Address> parse_address(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  Address out;
  out.scheme = ascii_lower(parsed->scheme());
  if (parsed->has_authority()) {
    out.host = ascii_lower(parsed->encoded_host());
    if (parsed->has_port()) {
      if (parsed->port().empty()) {
        out.port = std::nullopt;
      } else if (parsed->port_number() == 0 && parsed->port() != "0") {
        return std::nullopt;  // a port that does not fit
      } else {
        out.port = parsed->port_number();
      }
    }
  }
  return out;
}

std::string origin_text(const Address& address) {
  if (!address.host) return address.scheme + ":";
  return address.scheme + "://" + *address.host;
}

bool sends_overlay_view_key(std::string_view first_party, std::string_view target, std::uint16_t overlay_port) {
  if (!is_app_address(first_party)) return false;
  auto parsed = parse_address(target);
  return parsed && is_overlay(*parsed, overlay_port);
}

bool is_app_address(std::string_view address) {
  auto parsed = parse_address(address);
  return parsed && is_app(*parsed);
}

void NavigationGuard::set_overlay_port(std::optional<std::uint16_t> port) { overlay_port_ = port ? *port : 0; }

std::optional<std::uint16_t> NavigationGuard::overlay_port() const {
  std::uint32_t port = overlay_port_;
  if (port == 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

bool NavigationGuard::allows(std::string_view label, std::string_view address) const {
  auto parsed = parse_address(address);
  if (!parsed) return false;
  if (label == kMainWindow) return is_app(*parsed);
  if (label == kDockFloatWindow || label == kIrlDisplayWindow) {
    return is_app(*parsed) || is_overlay(*parsed, overlay_port_);
  }
  return false;
}

bool NavigationGuard::check(std::string_view label, std::string_view address) const {
  if (allows(label, address)) return true;
  auto parsed = parse_address(address);
  navigation_guard_log().warn("navigation refusée hors de l'app : {}",
                              parsed ? origin_text(*parsed) : std::string("(adresse illisible)"));
  return false;
}

}  // namespace trovalen::shell
