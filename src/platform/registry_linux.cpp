#include "platform/registry.h"

namespace trovalen::platform {

std::optional<std::string> read_registry_string(RegistryHive, std::string_view, std::string_view) {
  return std::nullopt;
}

bool registry_available() { return false; }

}  // namespace trovalen::platform
