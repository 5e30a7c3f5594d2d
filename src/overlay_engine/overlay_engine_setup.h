// The overlay engine at start-up: built over the overlays' live state and handed to the overlay
// server, which runs it for every instance page.
#pragma once

#include <memory>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::overlay_engine {

class Engine;
class LeaderboardSource;
class ValorantSource;

// `leaderboards` are the live statistics the leaderboards show (none: empty boards), `valorant`
// the statistics the Valorant overlays show (none: nothing fetched).
std::shared_ptr<Engine> setup_overlay_engine(StartupContext& ctx, std::shared_ptr<overlay_live::OverlaysState> state,
                                             std::shared_ptr<const LeaderboardSource> leaderboards = nullptr,
                                             std::shared_ptr<const ValorantSource> valorant = nullptr);

}  // namespace trovalen::overlay_engine
