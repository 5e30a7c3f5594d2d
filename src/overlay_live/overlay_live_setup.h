// The overlays' live state at start-up. So far: the games' statuses, published to the pages
// ("overlay_games") whenever one changes (an overlay deleted among the publishers) and answered
// by overlays_game_statuses.
#pragma once

#include "overlay_store/overlay_store_setup.h"

#include <memory>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::overlay_live {

struct OverlaysState;

std::shared_ptr<OverlaysState> setup_overlay_live(StartupContext& ctx,
                                                  std::shared_ptr<const overlay_store::OverlayStores> stores);

}  // namespace trovalen::overlay_live
