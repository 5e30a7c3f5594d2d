#include "presets/active_scene.h"

#include "presets/scene_store.h"

#include <algorithm>

namespace trovalen::presets {

ActiveSceneSource::ActiveSceneSource(std::shared_ptr<const SceneStore> store, GameLabel game_label)
    : store_(std::move(store)), game_label_(std::move(game_label)) {}

ActiveScene ActiveSceneSource::active_scene() const {
  const PresetsFile file = store_->presets_snapshot();
  const auto scene = file.active ? std::find_if(file.presets.begin(), file.presets.end(),
                                                [&](const Preset& preset) { return preset.id == *file.active; })
                                 : file.presets.end();
  if (scene == file.presets.end()) return ActiveScene{std::string(kNoActiveSceneName), std::nullopt, std::nullopt};
  std::optional<std::string> label;
  if (game_label_) label = game_label_(scene->game);
  return ActiveScene{scene->name, scene->id, label ? std::move(label) : std::optional<std::string>(scene->game)};
}

}  // namespace trovalen::presets
