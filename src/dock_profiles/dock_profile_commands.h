// The interface's commands on the dock profiles: dock_profiles_get, dock_profile_save,
// dock_profile_delete, dock_profile_apply, dock_profile_set_float, dock_open_in_browser,
// dock_profile_export and dock_profile_read_file. They answer the profiles file in its compact
// form, or a French sentence; none emits an event: open dock pages follow the store's revision.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::dock_profiles {

class DockProfileStore;

// Opens an address in the browser; the failure is its French sentence.
using OpenInBrowser = std::function<std::expected<void, std::string>(std::string_view address)>;

struct DockProfileCommandDeps {
  std::shared_ptr<DockProfileStore> store;
  OpenInBrowser open_in_browser;
};

inline constexpr std::string_view kBadDockAddress = "Adresse du dock invalide.";

// Whether `url` is a dock page's link address: "http://127.0.0.1:", a port of 1 to 5 digits,
// "/k/", 40 lowercase hexadecimal digits, "/o/dock", optionally "?profil=" and a profile id.
[[nodiscard]] bool is_dock_page_address(std::string_view url) noexcept;

void register_dock_profile_commands(commands::CommandTable& table, DockProfileCommandDeps deps);

}  // namespace trovalen::dock_profiles
