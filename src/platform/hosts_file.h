// The system's hosts file: adding a line that maps a local link name to 127.0.0.1. On Windows
// this needs an elevated step (the user sees the system's prompt); Linux does not offer it here.
#pragma once

#include "platform/error.h"

#include <expected>
#include <string>
#include <string_view>

namespace trovalen::platform {

// How the request to add the line ended.
enum class HostsEntryOutcome {
  done,       // the file maps the name (it already did, or the line was added)
  cancelled,  // the user declined the elevation prompt
};

// Makes the hosts file map `name` to 127.0.0.1 (the line "127.0.0.1 <name> # Trovalen ZEZA").
// Blocking: waits for the elevated step. Fails with `unsupported` where the system offers no way,
// with `system` (and the system's text) when the step could not start, and with `file_unwritable`
// (the step's exit code in `detail`) when it ran but the line is still missing.
[[nodiscard]] std::expected<HostsEntryOutcome, PlatformError> add_hosts_entry(std::string_view name);

// Whether this system offers the step above (false where it answers `unsupported`), so that pages
// offer the repair only where it can be done.
[[nodiscard]] bool can_add_hosts_entry();

// Whether some line of a hosts file's bytes maps `name` (ASCII case ignored) to 127.0.0.1.
[[nodiscard]] bool hosts_maps_name(std::string_view hosts_bytes, std::string_view name);

}  // namespace trovalen::platform
