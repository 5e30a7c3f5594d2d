// The top boards at start-up: the statistics preview board (its gifts taken from the catalogue
// as it is then), its commands, and the boards' streams on the overlay server.
#pragma once

#include <memory>

namespace trovalen {
struct StartupContext;
}
namespace trovalen::gifts {
class GiftCatalogue;
}
namespace trovalen::overlay_engine {
class LeaderboardSource;
}

namespace trovalen::top_boards {

class StatsPreviewBoard;

struct TopBoardLinks {
  std::shared_ptr<const overlay_engine::LeaderboardSource> stats;  // the live statistics; none: empty boards
  std::shared_ptr<const gifts::GiftCatalogue> gifts;               // none: the default gifts, no pictures
};

std::shared_ptr<StatsPreviewBoard> setup_top_boards(StartupContext& ctx, TopBoardLinks links);

}  // namespace trovalen::top_boards
