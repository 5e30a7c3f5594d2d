// The remembered mod settings: per game, the last value the streamer wrote successfully for each
// setting, kept in "mod_settings.json" of the data folder. They fill the settings that cannot be
// read back from the game; they are never sent to a game again.
#pragma once

#include "base/json.h"

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::mod_settings {

using json::Json;

// Setting key to remembered value, in byte order of the keys.
using RememberedValues = std::map<std::string, Json>;
// Game id to its remembered values, in byte order of the ids.
using RememberedGames = std::map<std::string, RememberedValues>;

class ModSettingsStore {
 public:
  ModSettingsStore(std::filesystem::path file_path, RememberedGames entries);

  // A copy of the game's values; empty when it has none.
  [[nodiscard]] RememberedValues remembered_for(std::string_view game) const;

  // Keeps the value (replacing an older one) and rewrites the whole file under the store's lock,
  // so that two writes never interleave. When the file cannot be written the value stays in
  // memory for this run and the error says why (a French sentence).
  [[nodiscard]] std::expected<void, std::string> remember(const std::string& game, const std::string& key, Json value);

  [[nodiscard]] const std::filesystem::path& file_path() const { return file_path_; }

 private:
  std::filesystem::path file_path_;
  mutable std::mutex mutex_;
  RememberedGames entries_;
};

struct ModSettingsLoad {
  std::shared_ptr<ModSettingsStore> store;
  std::optional<std::string> notice;  // for the start-up warnings
};

// Reads "mod_settings.json" with the stores' recovery rules: a missing file is an empty store; a
// damaged one (not an object of objects) is set aside and its previous version used when it
// reads, with one notice. Never fails.
[[nodiscard]] ModSettingsLoad load_mod_settings(const std::filesystem::path& file_path);

}  // namespace trovalen::mod_settings
