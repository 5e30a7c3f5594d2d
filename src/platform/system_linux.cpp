#include "platform/system.h"

namespace trovalen::platform {

SystemKind current_system() { return SystemKind::linux; }

}  // namespace trovalen::platform
