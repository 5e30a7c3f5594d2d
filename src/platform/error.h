// The failures of the platform layer: a kind that callers can act on, and the system's own text
// when there is one. The platform words nothing for the user: the feature that shows a failure
// writes its sentence from these.
#pragma once

#include <string>

namespace trovalen::platform {

enum class PlatformErrorKind {
  no_config_folder,      // the user's configuration folder cannot be found
  program_path_unknown,  // the running program's path cannot be had
  program_path_invalid,  // the program's path cannot be written where it must go (a line break)
  unsupported,           // this system does not offer the service
  system,                // a system call failed; `detail` is the system's text
};

struct PlatformError {
  PlatformErrorKind kind = PlatformErrorKind::system;
  std::string detail;  // the system's text, when it gave one
};

}  // namespace trovalen::platform
