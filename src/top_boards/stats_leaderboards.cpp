#include "top_boards/stats_leaderboards.h"

#include "stats/stats_store.h"

namespace trovalen::top_boards {
namespace {

using overlay_store::LeaderboardPeriod;

overlay_store::Viewer viewer_of(const stats::Viewer& viewer) { return {viewer.id, viewer.nick, viewer.avatar}; }
overlay_store::GiftRef gift_of(const stats::GiftRef& gift) { return {gift.id, gift.name, gift.diamonds}; }

stats::BoardPeriod period_of(LeaderboardPeriod period) {
  switch (period) {
    case LeaderboardPeriod::jour: return stats::BoardPeriod::jour;
    case LeaderboardPeriod::semaine: return stats::BoardPeriod::semaine;
    default: return stats::BoardPeriod::zeza;
  }
}

// The shown part of a board: its records and its best rows, copied in the board's rank order.
overlay_live::Board excerpt_of(const stats::Board& board) {
  overlay_live::Board out;
  if (board.top_gift)
    out.top_gift = overlay_live::BestGift{viewer_of(board.top_gift->viewer), gift_of(board.top_gift->gift),
                                          static_cast<std::uint64_t>(board.top_gift->at_ms)};
  if (board.top_combo) {
    out.top_combo = overlay_live::BestCombo{viewer_of(board.top_combo->viewer), gift_of(board.top_combo->gift),
                                            board.top_combo->count, static_cast<std::uint64_t>(board.top_combo->at_ms)};
  }
  for (const stats::Liker& liker : board.likes.top(kShownBoardRows)) {
    out.likes.emplace(liker.viewer.id, overlay_live::Liker{viewer_of(liker.viewer), liker.likes});
  }
  for (const stats::Donor& donor : board.donors.top(kShownBoardRows)) {
    std::optional<overlay_store::GiftRef> best;
    if (donor.best) best = gift_of(*donor.best);
    out.donors.emplace(donor.viewer.id, overlay_live::Donor{viewer_of(donor.viewer), donor.diamonds, std::move(best)});
  }
  return out;
}

class StatsLeaderboards final : public overlay_engine::LeaderboardSource {
 public:
  explicit StatsLeaderboards(std::shared_ptr<stats::StatsStore> stats) : stats_(std::move(stats)) {
    changes_ = stats_->changed();
  }

  void visit_board(LeaderboardPeriod period, const BoardReceiver& receive) const override {
    // The few rows are copied under the statistics' lock; the receiver runs after it.
    overlay_live::Board excerpt;
    stats_->with_board(period_of(period), [&](const stats::Board& board) { excerpt = excerpt_of(board); });
    receive(excerpt);
  }

 private:
  std::shared_ptr<stats::StatsStore> stats_;
};

}  // namespace

std::shared_ptr<const overlay_engine::LeaderboardSource> stats_leaderboards(std::shared_ptr<stats::StatsStore> stats) {
  if (!stats) return overlay_engine::empty_leaderboard_source();
  return std::make_shared<StatsLeaderboards>(std::move(stats));
}

}  // namespace trovalen::top_boards
