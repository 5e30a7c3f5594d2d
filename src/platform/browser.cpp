#include "platform/browser.h"

#include <fmt/format.h>

namespace trovalen::platform {

std::expected<void, std::string> open_in_browser(std::string_view address, const BrowserLauncher& launcher) {
  if (!address.starts_with("https://") && !address.starts_with("http://")) {
    return std::unexpected(std::string("Adresse refusée."));
  }
  if (auto launched = launcher(std::string(address)); !launched) {
    return std::unexpected(fmt::format("Impossible d'ouvrir le navigateur (code {}).", launched.error()));
  }
  return {};
}

std::expected<void, std::string> open_in_browser(std::string_view address) {
  return open_in_browser(address, [](const std::string& checked) { return launch_xdg_open(checked); });
}

}  // namespace trovalen::platform
