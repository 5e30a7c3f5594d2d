#include "backup/backup_state.h"

#include "backup/internal/json_numbers.h"
#include "backup/manifest.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "platform/folders.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

namespace trovalen::backup {
namespace {

namespace fs = std::filesystem;

constexpr auto backup_state_log = logging::logger<"trovalen_app::backup">;

json::Json text_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return json::Json(*text);
}

std::expected<std::optional<std::string>, std::string> optional_text(const json::Json& value, std::string_view key) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) return std::unexpected(fmt::format("{} : texte attendu", key));
  return std::string(value.get_string());
}

}  // namespace

std::string backup_state_text(const BackupState& state) {
  boost::json::object index;
  index.reserve(state.index.size());
  for (const auto& [rel, entry] : state.index) {
    index.emplace(rel, boost::json::array{entry.size, entry.modified, entry.sha256.c_str()});
  }
  boost::json::object object;
  object.emplace("dir", text_or_null(state.dir));
  object.emplace("last_fingerprint", text_or_null(state.last_fingerprint));
  object.emplace("last_version", text_or_null(state.last_version));
  object.emplace("last_ok_ms", state.last_ok_ms ? json::Json(*state.last_ok_ms) : json::Json(nullptr));
  object.emplace("last_bytes", state.last_bytes);
  object.emplace("last_error", text_or_null(state.last_error));
  object.emplace("index", std::move(index));
  return json::to_pretty(object);
}

std::expected<BackupState, std::string> parse_backup_state(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  const auto* object = parsed->if_object();
  if (!object) return std::unexpected(std::string("objet JSON attendu"));
  BackupState state;
  for (std::string_view key : {"dir", "last_fingerprint", "last_version", "last_error"}) {
    const json::Json* value = object->if_contains(key);
    if (!value) continue;
    auto read = optional_text(*value, key);
    if (!read) return std::unexpected(read.error());
    if (key == "dir") state.dir = std::move(*read);
    if (key == "last_fingerprint") state.last_fingerprint = std::move(*read);
    if (key == "last_version") state.last_version = std::move(*read);
    if (key == "last_error") state.last_error = std::move(*read);
  }
  if (const json::Json* value = object->if_contains("last_ok_ms"); value && !value->is_null()) {
    auto ms = internal::signed_of(value);
    if (!ms) return std::unexpected(std::string("last_ok_ms : entier attendu"));
    state.last_ok_ms = *ms;
  }
  if (const json::Json* value = object->if_contains("last_bytes")) {
    auto bytes = internal::unsigned_of(value);
    if (!bytes) return std::unexpected(std::string("last_bytes : entier positif attendu"));
    state.last_bytes = *bytes;
  }
  if (const json::Json* value = object->if_contains("index")) {
    const auto* index = value->if_object();
    if (!index) return std::unexpected(std::string("index : objet attendu"));
    for (const auto& member : *index) {
      const auto* entry = member.value().if_array();
      if (!entry || entry->size() != 3) {
        return std::unexpected(fmt::format("index[{}] : tableau de trois éléments attendu", member.key()));
      }
      // A time past 2^64 - 1 nanoseconds (year 2554) is refused with the other bad values.
      auto size = internal::unsigned_of(&(*entry)[0]);
      auto modified = internal::unsigned_of(&(*entry)[1]);
      if (!size || !modified || !(*entry)[2].is_string()) {
        return std::unexpected(fmt::format("index[{}] : taille, date et empreinte attendues", member.key()));
      }
      state.index[std::string(member.key())] = MediaIndexEntry{*size, *modified, std::string((*entry)[2].get_string())};
    }
  }
  return state;
}

BackupRoots choose_backup_roots(const fs::path& data_folder, const std::optional<fs::path>& local_folder,
                                const std::optional<fs::path>& documents_folder) {
  // Without a local folder the ".." stays a component: the root sits beside the data folder.
  fs::path local = local_folder ? *local_folder : data_folder / "..";
  BackupRoots roots;
  roots.fallback_root = local / "Trovalen ZEZA" / "Sauvegardes";
  if (documents_folder && !platform::in_onedrive_folder(*documents_folder)) {
    roots.preferred_root = *documents_folder / "Trovalen ZEZA" / "Sauvegardes";
  } else {
    roots.preferred_root = roots.fallback_root;
  }
  return roots;
}

BackupContext::BackupContext(fs::path data_folder, BackupRoots roots, std::string app_version,
                             std::shared_ptr<const Clock> clock, BackupState state)
    : data_folder(std::move(data_folder)),
      preferred_root(std::move(roots.preferred_root)),
      app_version(std::move(app_version)),
      fallback_root(std::move(roots.fallback_root)),
      clock(std::move(clock)),
      state(std::move(state)),
      manifests(std::make_shared<ManifestCache>()) {}

BackupState BackupContext::state_copy() {
  std::lock_guard lock(state_mutex);
  return state;
}

BackupState load_backup_state(const fs::path& data_folder) {
  BackupState state;
  auto outcome = jsonfile::load_store(data_folder / kStateFileName, {},
                                      [&](std::string_view text) -> std::expected<void, std::string> {
                                        auto parsed = parse_backup_state(text);
                                        if (!parsed) return std::unexpected(std::move(parsed.error()));
                                        state = std::move(*parsed);
                                        return {};
                                      });
  if (!outcome.loaded) state = BackupState{};
  if (outcome.notice) backup_state_log().warn("{}", *outcome.notice);
  // The damaged file was set aside: without the file the next start would lose what the backup
  // gave back.
  if (outcome.from_backup) {
    auto saved = jsonfile::save_json_file(data_folder / kStateFileName, backup_state_text(state));
    if (!saved) backup_state_log().warn("état des sauvegardes non enregistré : {}", saved.error().message());
  }
  return state;
}

}  // namespace trovalen::backup
