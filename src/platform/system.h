// The operating system this program is built for, so that what the user reads names their own
// system: its start at log-on, its sound output, its voices, its web engine.
#pragma once

#include <string_view>

namespace trovalen::platform {

enum class SystemKind { windows, linux };

// The system this program runs on.
[[nodiscard]] SystemKind current_system();

// Its identifier for the pages ("windows", "linux").
[[nodiscard]] std::string_view system_id(SystemKind kind);

// Its name in a sentence ("Windows", "Linux").
[[nodiscard]] std::string_view system_name(SystemKind kind);

}  // namespace trovalen::platform
