#include "overlay_engine/leaderboard_source.h"

namespace trovalen::overlay_engine {
namespace {

class EmptyLeaderboards final : public LeaderboardSource {
 public:
  void visit_board(overlay_store::LeaderboardPeriod, const BoardReceiver& receive) const override {
    receive(overlay_live::Board{});
  }
};

}  // namespace

std::shared_ptr<const LeaderboardSource> empty_leaderboard_source() { return std::make_shared<EmptyLeaderboards>(); }

}  // namespace trovalen::overlay_engine
