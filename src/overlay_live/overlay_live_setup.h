// The overlays' live state at start-up. So far: the games' statuses, published to the pages
// ("overlay_games") whenever one changes (an overlay deleted among the publishers) and answered
// by overlays_game_statuses.
#pragma once

#include "overlay_live/trigger_sounds.h"
#include "overlay_store/overlay_store_setup.h"

#include <memory>

namespace trovalen {
struct StartupContext;
namespace gifts {
class GiftCatalogue;
}
namespace presets {
class SceneStore;
}
}  // namespace trovalen

namespace trovalen::overlay_live {

struct OverlaysState;

// The features set up before the overlays' live state that it reads.
struct OverlayLiveLinks {
  std::shared_ptr<const presets::SceneStore> scenes;  // none: no scene rule gives a win counter a gift
  std::shared_ptr<const gifts::GiftCatalogue> gifts;  // none: gifts keep the names the live gives them
  // The audio state and sound library the overlays play their sounds with; none: silent overlays.
  TriggerSoundDeps sounds;
};

std::shared_ptr<OverlaysState> setup_overlay_live(StartupContext& ctx,
                                                  std::shared_ptr<const overlay_store::OverlayStores> stores,
                                                  OverlayLiveLinks links = {});

}  // namespace trovalen::overlay_live
