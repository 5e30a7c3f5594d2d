// The named commands through which the pages list and edit scenes (get_presets, create_preset,
// rename_preset, duplicate_preset, delete_preset, set_active_preset, reorder_presets), save a
// scene's rules (save_preset_rules), and carry scenes to and from files (export_preset,
// import_preset), with the event presets_changed that follows every change.
//
// Every change runs in one frame: under the scene commands' lock it reads the active scene,
// checks, changes a copy of the store and saves it before swapping it in, and tells the live
// history when the active scene changed; then, with the lock released, it asks the live task to
// reload the rules and pushes the scenes to the pages.
#pragma once

#include "base/hook_slot.h"
#include "presets/active_scene.h"
#include "presets/records.h"

#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class Clock;
class UiEvents;
namespace commands {
class CommandTable;
}
}  // namespace trovalen

namespace trovalen::presets {

class SceneStore;

// Serialises the scene changes of the whole process (the commands here and every other path
// that changes scenes the same way). Taken before the store's lock; never held across a wait.
using SceneCommandsLock = std::mutex;

// Asks the live task to reload the active scene's rules, waiting for room on its control
// channel; the error text when the request could not be queued.
using SendReloadRules = std::function<boost::asio::awaitable<std::expected<void, std::string>>()>;

// The text when there is no live task to ask.
inline constexpr std::string_view kLiveNotStartedText = "Le live n'est pas démarré";

// What the user confirmed before an import adds what a file brings beyond its scene: the hosts
// that web hooks call (`acceptedHosts`), and the actions that press keys or send console commands
// (`acceptedActions`), each as the text the confirmation request listed.
struct ImportConsent {
  std::vector<std::string> hosts;
  std::vector<std::string> actions;
};

// Imports the text of a scene file (or of a richer file built around one) as a new scene, given
// what the user confirmed.
using ImportScene =
    std::function<std::expected<ImportedPreset, std::string>(std::string_view text, const ImportConsent& consent)>;

// Where a feature that takes part in scene imports puts its import; empty: the scene file alone.
using ImportSceneSlot =
    HookSlot<std::expected<ImportedPreset, std::string>(std::string_view text, const ImportConsent& consent)>;

// Adds to the document of an exported scene what the feature that owns the scene's game carries
// along with it (members at the top level), given the scene's game id. Reads only.
using ExportSceneSlot = HookSlot<void(std::string_view game, boost::json::object& document)>;

// An exported scene's text with what the user should know about it before it leaves the PC.
struct ExportedSceneBundle {
  std::string text;
  std::vector<std::string> notes;  // French sentences: what stays behind, where its web hooks go
};

// The files that carry a scene from one installation to another.
class SceneBundles {
 public:
  virtual ~SceneBundles() = default;
  // The text of the file for one scene (with a creation when a key is given), or a French
  // refusal ("Scène introuvable", "Création introuvable.", ...). Reads only.
  [[nodiscard]] virtual std::expected<std::string, std::string> export_scene_bundle(
      std::string_view scene_id, std::optional<std::string_view> creation) const = 0;
  // The same text with its notes; none unless the bundles say more than the scene file.
  [[nodiscard]] virtual std::expected<ExportedSceneBundle, std::string> export_scene_bundle_with_notes(
      std::string_view scene_id, std::optional<std::string_view> creation) const {
    auto text = export_scene_bundle(scene_id, creation);
    if (!text) return std::unexpected(std::move(text.error()));
    return ExportedSceneBundle{.text = std::move(*text), .notes = {}};
  }
  // After a scene was imported from `text`: takes over what the file carries beyond the scene
  // itself and answers French notes about it. Never fails.
  [[nodiscard]] virtual std::vector<std::string> import_scene_bundle(const ImportedPreset& imported,
                                                                     std::string_view text) = 0;
};

// The text of an exported document as the import will take it: the pretty form, else the compact
// one when only that fits the import's size limit; refused when neither fits or when the document
// is nested deeper than the import reads.
[[nodiscard]] std::expected<std::string, std::string> importable_scene_text(const boost::json::object& document);

// Scene files: the scene's name, game, rules and board settings are written, with what the game's
// feature adds through `extras`; on import nothing is taken beyond the scene file here (the game's
// feature takes its part through the import). A text that the import would refuse for its size
// is written in the compact form when that fits, and refused when even that does not, as is one
// nested deeper than the import reads.
class SceneFileBundles final : public SceneBundles {
 public:
  explicit SceneFileBundles(std::shared_ptr<const SceneStore> store,
                            std::shared_ptr<const ExportSceneSlot> extras = nullptr);
  [[nodiscard]] std::expected<std::string, std::string> export_scene_bundle(
      std::string_view scene_id, std::optional<std::string_view> creation) const override;
  [[nodiscard]] std::vector<std::string> import_scene_bundle(const ImportedPreset& imported,
                                                             std::string_view text) override;

 private:
  std::shared_ptr<const SceneStore> store_;
  std::shared_ptr<const ExportSceneSlot> extras_;
};

// The bundles the scene commands use: those a feature set up later fills in (the scene boards carry
// a scene's board along), until then the fallback, scene files alone. Thread-safe.
class SceneBundlesSlot final : public SceneBundles {
 public:
  void set(std::shared_ptr<SceneBundles> bundles);
  void set_fallback(std::shared_ptr<SceneBundles> fallback);
  // What serves while nothing is set (none before the scenes are set up).
  [[nodiscard]] std::shared_ptr<SceneBundles> fallback() const;

  [[nodiscard]] std::expected<std::string, std::string> export_scene_bundle(
      std::string_view scene_id, std::optional<std::string_view> creation) const override;
  [[nodiscard]] std::expected<ExportedSceneBundle, std::string> export_scene_bundle_with_notes(
      std::string_view scene_id, std::optional<std::string_view> creation) const override;
  [[nodiscard]] std::vector<std::string> import_scene_bundle(const ImportedPreset& imported,
                                                             std::string_view text) override;

 private:
  [[nodiscard]] std::shared_ptr<SceneBundles> current() const;

  mutable std::mutex mutex_;
  std::shared_ptr<SceneBundles> set_;
  std::shared_ptr<SceneBundles> fallback_;
};

// What the scene commands reach. Only `store` is required; register_scene_commands fills the
// others that are left empty with the plain behaviour noted beside each.
struct SceneCommandDeps {
  std::shared_ptr<SceneStore> store;
  std::shared_ptr<SceneCommandsLock> lock;                // none: a lock of their own
  std::shared_ptr<const ActiveSceneSource> active_scene;  // none: one over the store
  // The live history's step for a new active scene; empty: no history to tell.
  std::function<void(const ActiveScene&)> note_active_scene;
  SendReloadRules send_reload_rules;                    // empty: no live task ("Le live n'est pas démarré")
  std::function<std::string()> new_short_id;            // a scene board key; empty: new_short_id()
  std::shared_ptr<SceneBundles> bundles;                // none: scene files alone, with `export_scene`
  ImportScene import_scene;                             // empty: import_scene_file, nothing asked
  std::shared_ptr<const ExportSceneSlot> export_scene;  // what scene files carry beyond the scene
  std::shared_ptr<const Clock> clock;                   // none: the system clock
};

// Scenes that travel by another way than a file the user picks (a share code): the export and
// the import of export_preset and import_preset over texts held in memory, in the same frame
// (the import under the scene commands' lock, then the live's rules reloaded and the scenes
// pushed to the pages). Built from the scene commands' own handles.
class SceneTransfer {
 public:
  explicit SceneTransfer(SceneCommandDeps deps);
  // The bundle of one scene (with a creation when a key is given), or the French refusal.
  [[nodiscard]] std::expected<std::string, std::string> export_text(std::string_view scene_id,
                                                                    std::optional<std::string_view> creation) const;
  // The same bundle with its notes (what stays behind, the hosts its web hooks call), for the
  // callers that show them before the scene leaves the PC.
  [[nodiscard]] std::expected<ExportedSceneBundle, std::string> export_with_notes(
      std::string_view scene_id, std::optional<std::string_view> creation) const;
  // `text` imported as a new scene with the bundle's notes, or the French refusal (a
  // confirmation request among them) with nothing changed.
  boost::asio::awaitable<std::expected<ImportedPreset, std::string>> import_text(std::string text,
                                                                                 ImportConsent consent,
                                                                                 UiEvents* ui) const;

 private:
  SceneCommandDeps deps_;
};

// What the scenes' neighbours hand the scene commands at start-up; each left empty falls back as
// in SceneCommandDeps.
struct SceneCommandHooks {
  std::function<void(const ActiveScene&)> note_active_scene;  // the live history's step
  SendReloadRules send_reload_rules;                          // the live task's control channel
  ActiveSceneSource::GameLabel game_label;                    // names the active scene's game
  std::shared_ptr<const ImportSceneSlot> import_scene;        // filled later by the custom games
  std::shared_ptr<const ExportSceneSlot> export_scene;        // filled later by the custom games
  std::shared_ptr<SceneBundlesSlot> bundles;                  // filled later by the scene boards
  // Told the scene transfer that other features use (the scenes' share codes); empty: none.
  std::function<void(std::shared_ptr<const SceneTransfer>)> on_transfer;
};

// A new scene board key: the first 8 hexadecimal digits of a random version-4 UUID.
[[nodiscard]] std::string new_short_id();

// Pushes the scenes to every window as presets_changed (compact form); the error of the push.
[[nodiscard]] std::expected<void, std::string> emit_presets_changed(UiEvents& ui, const PresetsFile& file);

// The name of a duplicated scene: the source's name followed by " (copie)", the source's name
// shortened so that the whole stays within a scene name's 60 characters.
[[nodiscard]] std::string duplicate_name(std::string_view source);

// The handles left empty filled with their plain behaviour (see SceneCommandDeps).
[[nodiscard]] SceneCommandDeps complete_scene_deps(SceneCommandDeps deps);

// Registers every scene command in `table`.
void register_scene_commands(commands::CommandTable& table, SceneCommandDeps deps);

}  // namespace trovalen::presets
