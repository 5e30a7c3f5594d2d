// The overlay store's start-up: overlays.json, the goals, overlay-styles.json, the jars, the games,
// the word boards and the Valorant key loaded in that order (their notices among the start-up
// warnings), the state files written by their saver and at exit, the instance, export and
// saved-style commands registered,
// overlays_changed sent to the pages after each change, and a list that could not be written at
// start-up written at exit. The sound and media libraries and the scenes learn which overlays
// use a file and which overlays exist.
#pragma once

#include "overlay_store/commands.h"
#include "overlay_store/games_store.h"
#include "overlay_store/state_writer.h"
#include "overlay_store/valorant_key.h"

#include <memory>

namespace trovalen {
struct StartupContext;
namespace audio {
struct AudioModule;
}
namespace presets {
class SceneStore;
}
}  // namespace trovalen

namespace trovalen::overlay_store {

class OverlayInstanceStore;
class SavedStyleStore;

// The features set up before the overlays that must know of them.
struct OverlaySetupLinks {
  std::shared_ptr<audio::AudioModule> audio;    // none: the libraries hear of no overlay
  std::shared_ptr<presets::SceneStore> scenes;  // none: the scenes see no overlay
};

// What the overlays' live state works on, as loaded.
struct OverlayStores {
  std::shared_ptr<OverlayInstanceStore> instances;
  std::shared_ptr<SavedStyleStore> styles;
  OverlayStateStores state;    // goals, jars, games, word boards and their writer
  GameStatuses game_statuses;  // each game's status at start-up
  std::shared_ptr<ValorantKey> valorant;
  std::shared_ptr<OverlayDeletionListeners> deletions;  // told after an overlay was deleted
};

[[nodiscard]] std::shared_ptr<const OverlayStores> setup_overlays(StartupContext& ctx, OverlaySetupLinks links = {});

}  // namespace trovalen::overlay_store
