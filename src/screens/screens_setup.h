// The screens' start-up: the store read from screens.json with its default screen, the interface
// event of each change, the live's screens step, the launch of screen pages by the scenes' rules
// and the overlays (and the check that such a target exists), the commands, the screen pages
// with their stream and files.
#pragma once

#include <memory>

namespace trovalen {
struct StartupContext;
namespace gifts {
class GiftCatalogue;
}
namespace overlay_live {
struct OverlaysState;
}
namespace presets {
class SceneStore;
}
}  // namespace trovalen

namespace trovalen::screens {

class GiftAnimations;
class ScreensStore;

// What the screens reach of the features set up before them.
struct ScreensLinks {
  // Where the screens' launcher goes; none: scenes and overlays cannot show screens.
  std::shared_ptr<overlay_live::OverlaysState> overlays;
  // The scenes, whose rules' "ecran-" targets the screens check; none: not checked.
  std::shared_ptr<presets::SceneStore> scenes;
  // The gift catalogue, which names the gift of a TikTok animation item; none: "#<id>".
  std::shared_ptr<const gifts::GiftCatalogue> gifts;
  // The gift animations service; none until it is built (TikTok items then play nothing).
  std::shared_ptr<GiftAnimations> gift_animations;
};

[[nodiscard]] std::shared_ptr<ScreensStore> setup_screens(StartupContext& ctx, ScreensLinks links = {});

}  // namespace trovalen::screens
