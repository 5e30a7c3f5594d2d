// The rules of one mod setting: its wire name, read path and write route, the check of a value
// the user gives, and the JSON value a write carries and the store remembers.
#pragma once

#include "catalog/records.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::mod_settings {

using catalog::Json;

// The name of the setting on the wire: its `field`, else its `key`.
[[nodiscard]] const std::string& wire_name(const catalog::SettingDef& setting);

// The setting's own read path, else the definition's.
[[nodiscard]] const std::optional<std::string>& effective_read_path(const catalog::SettingsDef& def,
                                                                    const catalog::SettingDef& setting);

// Whether the setting has a `read` and an effective read path.
[[nodiscard]] bool is_readable(const catalog::SettingsDef& def, const catalog::SettingDef& setting);

// The setting's `write`, else the definition's write path (formats query and json) or write
// template (formats path and rcon).
[[nodiscard]] std::optional<std::string> write_route(const catalog::SettingsDef& def,
                                                     const catalog::SettingDef& setting);

// Whether the entry's settings can be used: a web hook game with an HTTP format, or an RCON game
// with the rcon format.
[[nodiscard]] bool has_settings(const catalog::GameCatalog& entry);

// The value's text when the setting accepts it, else the French message naming the setting's
// label.
[[nodiscard]] std::expected<std::string, std::string> check_setting_value(const catalog::SettingDef& setting,
                                                                          const Json& value);

// The text when it may go into a path or a command line: 1 to 40 bytes of ASCII letters,
// digits, ".", "_" and "-".
[[nodiscard]] std::expected<std::string, std::string> check_template_value(const catalog::SettingDef& setting,
                                                                           std::string_view text);

// The JSON value a json-format write carries and the store remembers, from an accepted value
// and its text.
[[nodiscard]] Json setting_json_value(const catalog::SettingDef& setting, const Json& value, std::string_view text);

}  // namespace trovalen::mod_settings
