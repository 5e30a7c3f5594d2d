// The overlay store's start-up: overlays.json, the goals, overlay-styles.json and the word boards
// loaded in that order (their notices among the start-up warnings), the goals and word boards
// written at exit, the instance, export and saved-style commands registered,
// overlays_changed sent to the pages after each change, and a list that could not be written at
// start-up written at exit.
#pragma once

#include <memory>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::overlay_store {

class OverlayInstanceStore;

[[nodiscard]] std::shared_ptr<OverlayInstanceStore> setup_overlays(StartupContext& ctx);

}  // namespace trovalen::overlay_store
