#include "backup/backup_state.h"

#include "backup/internal/json_numbers.h"
#include "backup/manifest.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "platform/folders.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

namespace trovalen::backup {
namespace {

namespace fs = std::filesystem;

constexpr auto backup_state_log = logging::logger<"trovalen_app::backup">;

// The scalar members word their own errors; the four texts are read first, as they always were.
constexpr json::MemberText kStateTexts[] = {
    {"dir", "texte attendu"},        {"last_fingerprint", "texte attendu"}, {"last_version", "texte attendu"},
    {"last_error", "texte attendu"}, {"last_ok_ms", "entier attendu"},      {"last_bytes", "entier positif attendu"},
};
constexpr std::string_view kTextsFirst[] = {"dir", "last_fingerprint", "last_version", "last_error"};

}  // namespace

// A copied file's entry is the array [size, modified, sha256].
json::Json to_json_value(json::MapTag, const MediaIndexEntry& entry) {
  return boost::json::array{entry.size, entry.modified, entry.sha256.c_str()};
}

// The index names the entry that is wrong by its path: "index[a.mp3] : ...".
json::Status from_json_value(json::MapTag, const json::Json& value, std::map<std::string, MediaIndexEntry>& index) {
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::MapError{"objet attendu", {}});
  std::map<std::string, MediaIndexEntry> read;
  for (const auto& member : *object) {
    auto wrong = [&](std::string_view message) {
      return std::unexpected(json::MapError{std::string(message), fmt::format("[{}]", std::string_view(member.key()))});
    };
    const auto* entry = member.value().if_array();
    if (!entry || entry->size() != 3) return wrong("tableau de trois éléments attendu");
    // A time past 2^64 - 1 nanoseconds (year 2554) is refused with the other bad values.
    auto size = internal::unsigned_of(&(*entry)[0]);
    auto modified = internal::unsigned_of(&(*entry)[1]);
    if (!size || !modified || !(*entry)[2].is_string()) return wrong("taille, date et empreinte attendues");
    read[std::string(member.key())] = MediaIndexEntry{*size, *modified, std::string((*entry)[2].get_string())};
  }
  index = std::move(read);
  return {};
}

// The file's form: the seven members in their order, absent values as null.
BOOST_DESCRIBE_STRUCT(BackupState, (), (dir, last_fingerprint, last_version, last_ok_ms, last_bytes, last_error, index))

json::RecordForm json_record_form(json::MapTag, const BackupState*) {
  return {.required = {}, .omitted_when_empty = {}, .texts = kStateTexts, .read_first = kTextsFirst};
}

std::string backup_state_text(const BackupState& state) { return json::to_pretty_json(state); }

std::expected<BackupState, std::string> parse_backup_state(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_object()) return std::unexpected(std::string("objet JSON attendu"));
  BackupState state;
  if (auto read = json::read_value(*parsed, state); !read) return std::unexpected(read.error().to_string());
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
