#include "top_boards/stats_leaderboards.h"

#include "base/clock.h"
#include "fakes/temp_dir.h"
#include "stats/stats_store.h"
#include "top_boards/top_stream.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::top_boards::stats_leaderboards_test {
namespace {

using overlay_store::LeaderboardPeriod;

ZezaEvent like(int viewer, std::uint32_t count) {
  ZezaEvent e;
  e.kind = ZezaEventKind::Like{count, 0};
  e.user = ZezaUser{};
  e.user->id = fmt::format("{}", viewer);
  e.user->nick = fmt::format("v{:02}", viewer);
  return e;
}

TEST(StatsLeaderboards, BoardsShowTheBestRowsOfEachPeriodAndFollowTheStatisticsChanges) {
  trovalen::testing::TempDir dir;
  auto clock = std::make_shared<ManualClock>(1'700'000'000'000);
  auto stats = stats::StatsStore::load(dir.path(), clock, clock).store;
  const auto source = stats_leaderboards(stats);
  const auto before = source->changes().version();
  for (int viewer = 0; viewer < 30; ++viewer)
    stats->record_zeza_stats(like(viewer, static_cast<std::uint32_t>(viewer)));
  EXPECT_EQ(source->changes().version(), before + 30) << "the statistics' own counter";

  for (const LeaderboardPeriod period :
       {LeaderboardPeriod::zeza, LeaderboardPeriod::jour, LeaderboardPeriod::semaine}) {
    source->visit_board(period, [&](const overlay_live::Board& board) {
      EXPECT_EQ(board.likes.size(), kShownBoardRows);
      const TopBoardView view = top_board_view(board, overlay::TopBoard::tapoteurs, period, 3);
      ASSERT_EQ(view.tapoteurs.size(), 3u);
      EXPECT_EQ(view.tapoteurs[0].viewer.nick, "v29");
      EXPECT_EQ(view.tapoteurs[2].likes, 27u);
    });
  }
  stats->reset_zeza_board();
  source->visit_board(LeaderboardPeriod::zeza,
                      [](const overlay_live::Board& board) { EXPECT_TRUE(board.likes.empty()); });
  source->visit_board(LeaderboardPeriod::jour,
                      [](const overlay_live::Board& board) { EXPECT_FALSE(board.likes.empty()); });
}

}  // namespace
}  // namespace trovalen::top_boards::stats_leaderboards_test
