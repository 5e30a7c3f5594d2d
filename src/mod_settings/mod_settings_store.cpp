#include "mod_settings/mod_settings_store.h"

#include "base/files.h"
#include "base/json_mapping.h"
#include "base/jsonfile.h"
#include "base/logging.h"

#include <fmt/format.h>

namespace trovalen::mod_settings {

namespace {

constexpr auto mod_settings_store_log = logging::logger<"trovalen_app::mod_settings">;

std::expected<void, std::string> write_file(const std::filesystem::path& path, const RememberedGames& entries) {
  auto saved = jsonfile::save_json_file(path, json::to_pretty(json::to_json(entries)));
  if (!saved) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

}  // namespace

ModSettingsStore::ModSettingsStore(std::filesystem::path file_path, RememberedGames entries)
    : file_path_(std::move(file_path)), entries_(std::move(entries)) {}

RememberedValues ModSettingsStore::remembered_for(std::string_view game) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(std::string(game));
  return it == entries_.end() ? RememberedValues{} : it->second;
}

std::expected<void, std::string> ModSettingsStore::remember(const std::string& game, const std::string& key,
                                                            Json value) {
  std::lock_guard lock(mutex_);
  entries_[game].insert_or_assign(key, std::move(value));
  auto written = write_file(file_path_, entries_);
  if (!written) {
    mod_settings_store_log().warn("mod_settings.json: {}", written.error());
    return std::unexpected(written.error());
  }
  return {};
}

ModSettingsLoad load_mod_settings(const std::filesystem::path& file_path) {
  auto loaded = jsonfile::load_json_store<RememberedGames>(file_path);
  RememberedGames entries = loaded.value.value_or(RememberedGames{});
  // A value taken from the backup is written back at once: the damaged file was set aside, and
  // without a file the next start would lose the remembered values.
  if (loaded.from_backup) {
    if (auto written = write_file(file_path, entries); !written) {
      mod_settings_store_log().warn("{} non réécrit depuis sa version précédente : {}", file_path.string(),
                                    written.error());
    }
  }
  return ModSettingsLoad{std::make_shared<ModSettingsStore>(file_path, std::move(entries)), std::move(loaded.notice)};
}

}  // namespace trovalen::mod_settings
