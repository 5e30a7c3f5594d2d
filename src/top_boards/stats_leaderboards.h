// The live statistics as the leaderboards and the top boards read them: each period's board
// (the live, today, the week) cut to the rows a board shows, read under the statistics' lock in
// a few steps whatever the number of viewers, and the statistics' change counter.
#pragma once

#include "overlay_engine/leaderboard_source.h"

#include <memory>

namespace trovalen::stats {
class StatsStore;
}

namespace trovalen::top_boards {

// The most rows a leaderboard or a top board shows of a board.
inline constexpr std::size_t kShownBoardRows = 10;

// The source over the statistics store; none without a store (every board empty).
[[nodiscard]] std::shared_ptr<const overlay_engine::LeaderboardSource> stats_leaderboards(
    std::shared_ptr<stats::StatsStore> stats);

}  // namespace trovalen::top_boards
