// The floating dock's commands: read its status, open and close its window, lock it, change its
// settings and put it back in its default place. Each answers with the dock's status.
#pragma once

#include "base/json.h"
#include "base/json_mapping.h"

#include <expected>
#include <memory>
#include <string>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::dock_float {

class DockFloat;
struct FloatSettingsIn;

// Reads the settings of "dock_float_set_settings": an object (other keys ignored) or an array of
// the five values in order; null or absent leaves a setting as it is.
[[nodiscard]] std::expected<FloatSettingsIn, json::MapError> read_float_settings(const json::Json& value);

void register_dock_float_commands(commands::CommandTable& table, std::shared_ptr<DockFloat> dock);

}  // namespace trovalen::dock_float
