// The boards a launched viewer card looks its viewer up in: the all-time boards of the points and
// taps stores.
#pragma once

#include <memory>

namespace trovalen::overlay_live {
class CardBoards;
}

namespace trovalen::points {

class PointsStore;

[[nodiscard]] std::shared_ptr<overlay_live::CardBoards> card_boards(std::shared_ptr<const PointsStore> points,
                                                                    std::shared_ptr<const PointsStore> taps);

}  // namespace trovalen::points
