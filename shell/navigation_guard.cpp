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

bool is_display_screen_path(std::string_view address) {
  const std::size_t authority = address.find("://");
  if (authority == std::string_view::npos) return false;
  const std::size_t slash = address.find('/', authority + 3);
  if (slash == std::string_view::npos) return false;
  std::string_view path = address.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  // No way out of the screen's page: no dot segments, encoded or not, and no back slashes.
  for (std::string_view bad : {"..", "%2e", "%2E", "\\", "%5c", "%5C", "%2f", "%2F"}) {
    if (path.find(bad) != std::string_view::npos) return false;
  }
  constexpr std::string_view kLink = "/k/";
  if (!path.starts_with(kLink) || path.size() < kLink.size() + 40) return false;
  for (char c : path.substr(kLink.size(), 40)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string_view rest = path.substr(kLink.size() + 40);
  constexpr std::string_view kScreen = "/o/w/ecran-";
  return rest.starts_with(kScreen) && rest.size() > kScreen.size() &&
         rest.find('/', kScreen.size()) == std::string_view::npos;
}

bool NavigationGuard::allows(std::string_view label, std::string_view address) const {
  auto parsed = parse_address(address);
  if (!parsed) return false;
  // The floating dock's window holds only its own page (which frames the overlay dock); the
  // display window, the app's pages and the overlay server's screen pages only.
  if (label == kMainWindow || label == kDockFloatWindow) return is_app(*parsed);
  if (label == kIrlDisplayWindow) {
    return is_app(*parsed) || (is_overlay(*parsed, overlay_port_) && is_display_screen_path(address));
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
