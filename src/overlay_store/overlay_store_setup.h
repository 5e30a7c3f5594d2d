// The overlay store's start-up: overlays.json, the goals, overlay-styles.json and the word boards
// loaded in that order (their notices among the start-up warnings), the goals and word boards
// written at exit, the instance, export and saved-style commands registered,
// overlays_changed sent to the pages after each change, and a list that could not be written at
// start-up written at exit. The sound and media libraries and the scenes learn which overlays
// use a file and which overlays exist.
#pragma once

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

// The features set up before the overlays that must know of them.
struct OverlaySetupLinks {
  std::shared_ptr<audio::AudioModule> audio;    // none: the libraries hear of no overlay
  std::shared_ptr<presets::SceneStore> scenes;  // none: the scenes see no overlay
};

[[nodiscard]] std::shared_ptr<OverlayInstanceStore> setup_overlays(StartupContext& ctx, OverlaySetupLinks links = {});

}  // namespace trovalen::overlay_store
