// The scene store: the streamer's scenes in memory for the whole run and in presets.json, the
// game facts the rule checks need, the change counter, and the two checks installed at start-up
// (is a sound in the library, can an overlay be launched).
#pragma once

#include "async/change_channel.h"
#include "base/locked.h"
#include "presets/catalog.h"
#include "presets/records.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::presets {

// The French prefix of every failed save of the scenes.
inline constexpr std::string_view kSaveFailedPrefix = "Impossible d'enregistrer les scènes : ";

// Writes presets.json (pretty, through the store files' atomic save with its ".bak"); the
// error is the system's text.
[[nodiscard]] std::expected<void, std::string> save_presets(const std::filesystem::path& path, const PresetsFile& file);

// The parts fixed when the store is built.
struct SceneStoreParts {
  std::filesystem::path path;  // presets.json
  // Every catalogue game's action ids (hidden ones included), by game id.
  std::map<std::string, ActionIds, std::less<>> action_ids;
  // The catalogue games in which some action names a replacement, by game id.
  std::map<std::string, CatalogGame, std::less<>> replaced_catalogs;
  // The games registered at run time; none: no such games.
  std::shared_ptr<const RegisteredGames> catalog_store;
};

class SceneStore {
 public:
  using Predicate = std::function<bool(std::string_view)>;

  SceneStore(SceneStoreParts parts, PresetsFile file);
  ~SceneStore();
  SceneStore(const SceneStore&) = delete;
  SceneStore& operator=(const SceneStore&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return parts_.path; }
  [[nodiscard]] const std::map<std::string, ActionIds, std::less<>>& action_ids() const { return parts_.action_ids; }
  [[nodiscard]] const std::map<std::string, CatalogGame, std::less<>>& replaced_catalogs() const {
    return parts_.replaced_catalogs;
  }
  [[nodiscard]] const std::shared_ptr<const RegisteredGames>& catalog_store() const { return parts_.catalog_store; }

  // A copy of the whole store.
  [[nodiscard]] PresetsFile presets_snapshot() const;

  // A copy of the rules of the active scene; empty when no scene is active or the active id
  // names no scene.
  [[nodiscard]] std::vector<Rule> active_rules() const;

  // The change protocol of every writer: under the store lock, `change` edits a copy of the
  // store and answers its result or a French refusal; the copy is saved, then replaces the
  // store, and `revision` moves once the lock is released. A refusal or a failed save ("Impossible
  // d'enregistrer les scènes : " and the cause) leaves the store and `revision` as they were.
  template <class F>
  auto change(F&& change) -> std::invoke_result_t<F, PresetsFile&> {
    using Result = std::invoke_result_t<F, PresetsFile&>;
    Result result = [&]() -> Result {
      std::lock_guard lock(mutex_);
      PresetsFile copy = file_;
      Result answer = std::forward<F>(change)(copy);
      if (!answer) return answer;
      if (auto saved = save_locked(copy); !saved)
        return std::unexpected(std::string(kSaveFailedPrefix) + saved.error());
      file_ = std::move(copy);
      return answer;
    }();
    if (result) revision_.notify();
    return result;
  }

  // Edits the store in place, without writing presets.json or moving `revision`: for the start-up
  // checks, whose changes reach the file with the next change, as the load's own do.
  template <class F>
  auto edit_unsaved(F&& edit) -> std::invoke_result_t<F, PresetsFile&> {
    std::lock_guard lock(mutex_);
    return std::forward<F>(edit)(file_);
  }

  // Counts the successful changes (0 when built); subscribers wake after each one.
  [[nodiscard]] const async::ChangeSignal& revision() const { return revision_; }

  // Replace the installed checks (start-up installs them once the sound library, the overlays
  // and the screens exist). A launch target "ecran-..." is asked of the screens' check, any
  // other of the overlays'.
  void set_sound_check(Predicate check);
  void set_overlay_check(Predicate check);
  void set_screen_check(Predicate check);
  // What the installed checks answer; false while none is installed.
  [[nodiscard]] bool sound_exists(std::string_view file) const;
  [[nodiscard]] bool overlay_exists(std::string_view id) const;

  // presets.json could not be read for a reason other than its content and is still at its
  // place: no save overwrites it; each save first tries again to set it aside.
  void protect_unread_file(std::string reason);

  // Saves the store as it is (the load's own save after migrating).
  [[nodiscard]] std::expected<void, std::string> save_current();

 private:
  std::expected<void, std::string> save_locked(const PresetsFile& file);

  const SceneStoreParts parts_;
  async::ChangeSignal revision_;
  mutable std::mutex sound_mutex_;
  Predicate sound_check_;
  mutable std::mutex overlay_mutex_;
  Predicate overlay_check_;
  Predicate screen_check_;  // guarded by overlay_mutex_

  mutable std::mutex mutex_;
  PresetsFile file_;
  std::optional<std::string> unread_file_reason_;  // guarded by mutex_
};

}  // namespace trovalen::presets
