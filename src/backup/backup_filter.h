// What reaches a backup and in what form: the files left out of it, and the secret members
// removed from the JSON stores before they are copied.
#pragma once

#include <boost/json/value.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::backup {

// Whether a file of the data folder (its path relative to the data folder, "/" between
// components) stays out of backups: logs, caches, downloads, temporary and set-aside files,
// file-manager clutter, the backup state, the lock file of the program that runs on the folder and
// the files that hold access keys.
[[nodiscard]] bool is_excluded_path(std::string_view rel);

// Whether a top-level folder of the data folder is never walked (name compared without ASCII case).
[[nodiscard]] bool is_excluded_top_folder(std::string_view name);

// Removes every secret member (base/secret_members.h) at any depth; true when one was removed.
bool remove_secret_keys(boost::json::value& value);

// What a look at a JSON file's member names found.
enum class SecretCheck {
  clean,        // valid JSON without a secret member
  has_secrets,  // at least one secret member (the rest may not even be valid)
  unchecked,    // not JSON the strict reader takes (bad UTF-8, damaged, trailing text): anything may hide in it
};

// Looks for secret members in a JSON text fed piece by piece, holding no more than the nesting
// and the current member name: a file of any size is checked in bounded memory.
class JsonSecretScan {
 public:
  JsonSecretScan();
  JsonSecretScan(const JsonSecretScan&) = delete;
  JsonSecretScan& operator=(const JsonSecretScan&) = delete;
  ~JsonSecretScan();

  // Feeds the next piece; false once the answer is known not to be clean (no need to read on).
  bool feed(std::string_view piece);
  // The answer once every piece was fed.
  [[nodiscard]] SecretCheck finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

[[nodiscard]] SecretCheck scan_json_for_secrets(std::string_view bytes);

// The bytes to store for a JSON file: unchanged when it holds no secret member; the document
// without its secrets, as indented JSON with sorted keys, when it held one; nothing when its
// secrets could not be checked or removed (not JSON the strict reader takes): such a file must not
// be copied.
[[nodiscard]] std::optional<std::string> remove_secrets_from_json(std::string bytes);

// Whether a relative path names a text file kind (".json", ".txt", ".csv", ".toml", any case).
[[nodiscard]] bool has_text_extension(std::string_view rel);

// Whether a relative path ends with ".json" (any case).
[[nodiscard]] bool has_json_extension(std::string_view rel);

}  // namespace trovalen::backup
