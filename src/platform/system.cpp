#include "platform/system.h"

namespace trovalen::platform {

std::string_view system_id(SystemKind kind) {
  switch (kind) {
    case SystemKind::windows: return "windows";
    case SystemKind::linux: return "linux";
  }
  return "linux";
}

std::string_view system_name(SystemKind kind) {
  switch (kind) {
    case SystemKind::windows: return "Windows";
    case SystemKind::linux: return "Linux";
  }
  return "Linux";
}

}  // namespace trovalen::platform
