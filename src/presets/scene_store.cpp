#include "presets/scene_store.h"

#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::presets {
namespace {

constexpr auto scene_store_log = logging::logger<"trovalen_app::presets">;

}  // namespace

std::expected<void, std::string> save_presets(const std::filesystem::path& path, const PresetsFile& file) {
  if (auto saved = jsonfile::save_json_file(path, write_presets_file(file)); !saved) {
    return std::unexpected(files::cause_text(saved.error()));
  }
  return {};
}

SceneStore::SceneStore(SceneStoreParts parts, PresetsFile file) : parts_(std::move(parts)), file_(std::move(file)) {}

// Subscribers of the change counter (the scene-change relay) end with the store.
SceneStore::~SceneStore() { revision_.close(); }

PresetsFile SceneStore::presets_snapshot() const {
  std::lock_guard lock(mutex_);
  return file_;
}

std::vector<Rule> SceneStore::active_rules() const {
  std::lock_guard lock(mutex_);
  if (!file_.active) return {};
  auto scene = std::find_if(file_.presets.begin(), file_.presets.end(),
                            [&](const Preset& preset) { return preset.id == *file_.active; });
  if (scene == file_.presets.end()) return {};
  return scene->rules;
}

void SceneStore::set_sound_check(Predicate check) {
  std::lock_guard lock(sound_mutex_);
  sound_check_ = std::move(check);
}

void SceneStore::set_overlay_check(Predicate check) {
  std::lock_guard lock(overlay_mutex_);
  overlay_check_ = std::move(check);
}

// The predicate runs under its own mutex, so that two questions are answered one after the other.
bool SceneStore::sound_exists(std::string_view file) const {
  std::lock_guard lock(sound_mutex_);
  return sound_check_ && sound_check_(file);
}

void SceneStore::set_screen_check(Predicate check) {
  std::lock_guard lock(overlay_mutex_);
  screen_check_ = std::move(check);
}

bool SceneStore::overlay_exists(std::string_view id) const {
  std::lock_guard lock(overlay_mutex_);
  const Predicate& check = id.starts_with("ecran-") ? screen_check_ : overlay_check_;
  return check && check(id);
}

void SceneStore::protect_unread_file(std::string reason) {
  std::lock_guard lock(mutex_);
  unread_file_reason_ = std::move(reason);
}

std::expected<void, std::string> SceneStore::save_current() {
  std::lock_guard lock(mutex_);
  return save_locked(file_);
}

std::expected<void, std::string> SceneStore::save_locked(const PresetsFile& file) {
  std::error_code missing;
  if (unread_file_reason_ && !std::filesystem::exists(parts_.path, missing) && !missing) unread_file_reason_.reset();
  if (unread_file_reason_) {
    // The file that could not be read may hold the streamer's scenes intact: it is moved out of
    // the way before anything is written in its place, and never written over.
    jsonfile::SetAsideResult aside = jsonfile::set_aside_unreadable_file(parts_.path, *unread_file_reason_);
    if (!aside.moved) {
      scene_store_log().warn("{} non lu au démarrage et toujours en place : scènes non enregistrées",
                             parts_.path.string());
      return std::unexpected(fmt::format(
          "le fichier {} n'a pas pu être lu au démarrage et ne peut pas être mis de côté", aside.file_name));
    }
    unread_file_reason_.reset();
  }
  auto saved = save_presets(parts_.path, file);
  // The page shows the answer alone: the log keeps which file refused the change.
  if (!saved) scene_store_log().warn("scènes non enregistrées dans {} : {}", parts_.path.string(), saved.error());
  return saved;
}

}  // namespace trovalen::presets
