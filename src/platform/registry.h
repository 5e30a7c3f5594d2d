// The system registry's text values: where Windows programs record their install folder and
// uninstaller. Linux has no registry: every read answers nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trovalen::platform {

enum class RegistryHive {
  local_machine,  // machine-wide entries, written by installers run as administrator
  current_user,   // the user's own entries, which any program the user runs may write
};

// The text value `value_name` under `key_path` of `hive`; nothing when absent, not a text, or
// when the system has no registry.
[[nodiscard]] std::optional<std::string> read_registry_string(RegistryHive hive, std::string_view key_path,
                                                              std::string_view value_name);

// Whether this system has a registry at all.
[[nodiscard]] bool registry_available();

}  // namespace trovalen::platform
