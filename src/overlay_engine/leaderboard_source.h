// Where leaderboards read the live statistics: the board of a period, handed to a receiver for
// the length of one call (the statistics may hold their lock meanwhile, so the receiver only
// copies out the few rows it shows).
#pragma once

#include "async/change_channel.h"
#include "overlay_live/stats_board.h"
#include "overlay_store/settings.h"

#include <functional>
#include <memory>

namespace trovalen::overlay_engine {

class LeaderboardSource {
 public:
  using BoardReceiver = std::function<void(const overlay_live::Board&)>;

  virtual ~LeaderboardSource() = default;
  // Calls `receive` exactly once with the period's board (an empty board when it has none).
  virtual void visit_board(overlay_store::LeaderboardPeriod period, const BoardReceiver& receive) const = 0;
  // Raised after every change of the boards: the pages that show them subscribe to it.
  [[nodiscard]] async::ChangeSignal changes() const { return changes_; }

 protected:
  async::ChangeSignal changes_;
};

// The source while no statistics are kept: every period's board is empty.
[[nodiscard]] std::shared_ptr<const LeaderboardSource> empty_leaderboard_source();

}  // namespace trovalen::overlay_engine
