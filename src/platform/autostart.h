// Starting the application when the user logs on, hidden in the tray. On Windows this is a
// value of the user's "Run" key; on Linux it is an XDG autostart entry,
// "<config folder>/autostart/com.trovalen.zeza.desktop", whose command starts the running
// program with "--minimized". The entry is the option's only state: an entry made or removed
// outside the application is seen at the next read.
#pragma once

#include "platform/error.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace trovalen::platform {

// Where the entry lives and which program it starts.
struct AutostartPlace {
  // The entry file; nothing when there is no configuration folder.
  std::optional<std::filesystem::path> entry_file;
  // The full path of the program to start, or why it cannot be had.
  std::function<std::expected<std::filesystem::path, PlatformError>()> executable;

  // XDG_CONFIG_HOME (when absolute), else ~/.config, and the running program.
  static AutostartPlace for_current_user();
};

// The command of the entry: the program's path in double quotes, one space, "--minimized";
// written as the entry's Exec value (quoted and escaped so no character of the path is read as
// shell syntax or as a field code). Nothing for a path that contains a line break or a NUL,
// which an entry cannot hold.
[[nodiscard]] std::optional<std::string> autostart_command_line(const std::filesystem::path& executable);

// Whether the entry exists, is not hidden, and its command equals autostart_command_line for
// the program, byte for byte. Never fails: every failure reads as false.
[[nodiscard]] bool autostart_enabled(const AutostartPlace& place);

// Writes the entry (on) or removes it (off; a missing entry is no error). On failure the entry is
// left as it was; a failed system step gives its text.
[[nodiscard]] std::expected<void, PlatformError> set_autostart_entry(const AutostartPlace& place, bool on);

}  // namespace trovalen::platform
