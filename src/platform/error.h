// The failures of the platform layer: a kind that callers can act on, and the system's own text
// when there is one. The platform words nothing for the user: the feature that shows a failure
// writes its sentence from these.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace trovalen::platform {

enum class PlatformErrorKind {
  no_config_folder,      // the user's configuration folder cannot be found
  program_path_unknown,  // the running program's path cannot be had
  program_path_invalid,  // the program's path cannot be written where it must go (a line break)
  unsupported,           // this system does not offer the service
  system,                // a system call failed; `detail` is the system's text
  secret_service,        // the system's secret service failed; `detail` is its message
  secret_not_stored,     // the secret service answered without storing the secret
  file_unreadable,       // `file` cannot be read; `detail` is the system's text
  file_damaged,          // `file` holds a line (`line`) that cannot be read back
  file_unwritable,       // `file` cannot be written; `detail` is the system's text
};

struct PlatformError {
  PlatformErrorKind kind = PlatformErrorKind::system;
  std::string detail;          // the system's text, when it gave one
  std::filesystem::path file;  // the file concerned, when there is one
  std::size_t line = 0;        // the damaged line of `file`, counted from 1
};

}  // namespace trovalen::platform
