#include "platform/hosts_file.h"

namespace trovalen::platform {

// Editing /etc/hosts needs root, and the local link names resolve through public DNS on Linux:
// the fix is a Windows step.
std::expected<HostsEntryOutcome, PlatformError> add_hosts_entry(std::string_view) {
  return std::unexpected(PlatformError{PlatformErrorKind::unsupported, {}, {}, 0});
}

bool can_add_hosts_entry() { return false; }

}  // namespace trovalen::platform
