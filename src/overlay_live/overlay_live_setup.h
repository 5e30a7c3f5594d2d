// The overlays' live state at start-up. So far: the games' statuses, published to the pages
// ("overlay_games") whenever one changes (an overlay deleted among the publishers) and answered
// by overlays_game_statuses.
#pragma once

#include "overlay_live/trigger_sounds.h"
#include "overlay_store/overlay_store_setup.h"

#include <memory>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::overlay_live {

struct OverlaysState;

// `sounds`: the audio state and sound library the overlays play their sounds with; without them
// the overlays stay silent.
std::shared_ptr<OverlaysState> setup_overlay_live(StartupContext& ctx,
                                                  std::shared_ptr<const overlay_store::OverlayStores> stores,
                                                  TriggerSoundDeps sounds = {});

}  // namespace trovalen::overlay_live
