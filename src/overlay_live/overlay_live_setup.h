// The overlays' live state at start-up: the live's consumer at its place in the fan-out, the
// overlay tick, the sound player, the games' statuses (published to the pages as "overlay_games"
// and answered by overlays_game_statuses), the overlays' commands, the scene rules linked to
// overlay results, and the "overlay" game of the scenes' actions.
#pragma once

#include "live_records/zeza_control.h"
#include "overlay_live/preview_commands.h"
#include "overlay_live/trigger_sounds.h"
#include "overlay_store/overlay_store_setup.h"

#include <memory>
#include <optional>

namespace trovalen {
class SettingsStore;
struct StartupContext;
namespace audio {
class MediaLibrary;
}
namespace gifts {
class GiftCatalogue;
}
namespace orchestrator {
class GameRouter;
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
  std::shared_ptr<orchestrator::GameRouter> router;  // none: scenes cannot act on overlays
  // The live task's control channel, which the game actions of linked rules go through; none: they
  // are reported as not sent.
  std::optional<ZezaControlChannel> live_control;
  // The general settings, whose account name a launch by hand goes under; none: "Le streamer".
  std::shared_ptr<const SettingsStore> settings;
  std::shared_ptr<const audio::MediaLibrary> media;  // none: media overlays find no media to show
  // The live's status and the general settings, read by the preview button; none: no live, tests
  // shown on the broadcast pages.
  PreviewGates preview;
};

std::shared_ptr<OverlaysState> setup_overlay_live(StartupContext& ctx,
                                                  std::shared_ptr<const overlay_store::OverlayStores> stores,
                                                  OverlayLiveLinks links = {});

}  // namespace trovalen::overlay_live
