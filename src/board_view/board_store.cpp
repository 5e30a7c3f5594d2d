#include "board_view/board_store.h"

#include "presets/scene_store.h"

#include <algorithm>

namespace trovalen::board_view {

namespace {

constexpr std::string_view kSceneNotFound = "Scène introuvable";

presets::Preset* find_scene(presets::PresetsFile& file, std::string_view id) {
  auto found = std::ranges::find(file.presets, id, &presets::Preset::id);
  return found == file.presets.end() ? nullptr : &*found;
}

bool key_taken(const presets::PresetsFile& file, std::string_view key) {
  return std::ranges::any_of(
      file.presets, [&](const presets::Preset& scene) { return scene.overlay && scene.overlay->key() == key; });
}

}  // namespace

std::string unused_board_key(const presets::PresetsFile& file) {
  // Two boards with one key would share their picture folder, and the pruning of one would
  // delete the other's pictures: draw again while any scene carries the key.
  for (;;) {
    std::string key = boards::new_short_id();
    if (!key_taken(file, key)) return key;
  }
}

boards::SceneOverlay effective_board_settings(const presets::Preset& scene, const presets::PresetsFile& file) {
  std::optional<boards::SceneOverlay> own = board_settings_of(scene);
  if (own && boards::is_short_id(own->key)) return std::move(*own);
  boards::SceneOverlay made = own ? std::move(*own) : boards::default_board_settings();
  made.key = unused_board_key(file);
  return boards::normalize_board_settings(std::move(made));
}

std::expected<boards::SceneOverlay, std::string> scene_board_settings(presets::SceneStore& store,
                                                                      std::string_view scene_id) {
  {
    presets::PresetsFile file = store.presets_snapshot();
    presets::Preset* scene = find_scene(file, scene_id);
    if (!scene) return std::unexpected(std::string(kSceneNotFound));
    std::optional<boards::SceneOverlay> own = board_settings_of(*scene);
    if (own && boards::is_short_id(own->key)) return std::move(*own);
  }
  auto stored = change_scene_board(store, scene_id, [](boards::SceneOverlay&, const presets::Preset&) {
    return std::expected<void, std::string>();
  });
  if (!stored) return std::unexpected(std::move(stored.error()));
  return effective_board_settings(*stored, presets::PresetsFile{});
}

std::expected<presets::Preset, std::string> change_scene_board(presets::SceneStore& store, std::string_view scene_id,
                                                               const BoardEdit& edit) {
  return store.change([&](presets::PresetsFile& file) -> std::expected<presets::Preset, std::string> {
    presets::Preset* scene = find_scene(file, scene_id);
    if (!scene) return std::unexpected(std::string(kSceneNotFound));
    boards::SceneOverlay settings = effective_board_settings(*scene, file);
    const std::string key = settings.key;
    if (auto edited = edit(settings, *scene); !edited) return std::unexpected(std::move(edited.error()));
    settings.key = key;
    scene->overlay = carried_board_settings(boards::normalize_board_settings(std::move(settings)));
    return *scene;
  });
}

std::expected<boards::SceneOverlay, std::string> update_preset_and_save(presets::SceneStore& store,
                                                                        std::string_view scene_id,
                                                                        boards::SceneOverlay settings) {
  auto stored = change_scene_board(store, scene_id, [&](boards::SceneOverlay& current, const presets::Preset&) {
    settings.key = current.key;
    current = std::move(settings);
    return std::expected<void, std::string>();
  });
  if (!stored) return std::unexpected(std::move(stored.error()));
  return board_settings_of(*stored).value_or(boards::default_board_settings());
}

std::expected<BoardView, std::string> load_scene_for_board(presets::SceneStore& store, std::string_view scene_id,
                                                           const BoardLookups& lookups) {
  if (auto settings = scene_board_settings(store, scene_id); !settings) return std::unexpected(settings.error());
  presets::PresetsFile file = store.presets_snapshot();
  presets::Preset* scene = find_scene(file, scene_id);
  if (!scene) return std::unexpected(std::string(kSceneNotFound));
  return scene_board_view(*scene, lookups.gifts, lookups.actions, true);
}

}  // namespace trovalen::board_view
