// What reaches a backup and in what form: the files left out of it, and the secret members
// removed from the JSON stores before they are copied.
#pragma once

#include <boost/json/value.hpp>

#include <string>
#include <string_view>

namespace trovalen::backup {

// Whether a file of the data folder (its path relative to the data folder, "/" between
// components) stays out of backups: logs, caches, downloads, temporary and set-aside files,
// file-manager clutter, the backup state and the files that hold access keys.
[[nodiscard]] bool is_excluded_path(std::string_view rel);

// Whether a top-level folder of the data folder is never walked (name compared without ASCII case).
[[nodiscard]] bool is_excluded_top_folder(std::string_view name);

// Removes every secret member (base/secret_members.h) at any depth; true when one was removed.
bool remove_secret_keys(boost::json::value& value);

// The bytes to store for a JSON file: unchanged when they do not parse or hold no secret member;
// otherwise the document without its secrets, as indented JSON with sorted keys.
[[nodiscard]] std::string remove_secrets_from_json(std::string bytes);

// Whether a relative path names a text file kind (".json", ".txt", ".csv", ".toml", any case).
[[nodiscard]] bool has_text_extension(std::string_view rel);

// Whether a relative path ends with ".json" (any case).
[[nodiscard]] bool has_json_extension(std::string_view rel);

}  // namespace trovalen::backup
