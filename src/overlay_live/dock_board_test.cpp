#include "overlay_live/dock.h"

#include <gtest/gtest.h>

#include <vector>

namespace trovalen::overlay_live {
namespace {

struct BoardViewer {
  std::uint32_t u;
  std::uint64_t diamonds;
  std::uint64_t gifts;
  std::uint64_t likes;
};

DockState board_state(const std::vector<BoardViewer>& viewers) {
  DockState state = new_dock_state(1);
  for (const BoardViewer& v : viewers) {
    DockViewer entry;
    entry.u = v.u;
    entry.diamonds = v.diamonds;
    entry.gifts = v.gifts;
    entry.likes = v.likes;
    state.viewers.emplace(std::to_string(v.u), entry);
  }
  ++state.board_version;
  return state;
}

std::vector<std::uint32_t> board_numbers(const std::vector<DockBoardLine>& lines) {
  std::vector<std::uint32_t> numbers;
  for (const auto& line : lines) numbers.push_back(line.u);
  return numbers;
}

TEST(DockBoard, RanksDonorsAndLikersAndKeepsTenOfEach) {
  std::vector<BoardViewer> eleven_likers;
  for (std::uint32_t u = 1; u <= 11; ++u) eleven_likers.push_back({u, 0, 0, 100 - u});
  const struct {
    const char* what;
    std::vector<BoardViewer> viewers;
    std::vector<std::uint32_t> donors;
    std::vector<std::uint32_t> likers;
  } cases[] = {
      {"nobody gave anything", {{1, 0, 0, 0}}, {}, {}},
      {"same diamonds: more gifts first, then the smaller number",
       {{4, 10, 1, 0}, {3, 10, 2, 0}, {2, 10, 1, 0}, {1, 20, 1, 0}},
       {1, 3, 2, 4},
       {}},
      {"same likes: the smaller number first", {{5, 0, 0, 3}, {2, 0, 0, 3}, {9, 0, 0, 7}}, {}, {9, 2, 5}},
      {"eleven likers: ten written", eleven_likers, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DockState state = board_state(c.viewers);
    const DockBoard& board = dock_board_tops(state);
    EXPECT_EQ(board_numbers(board.donors), c.donors);
    EXPECT_EQ(board_numbers(board.likers), c.likers);
    EXPECT_EQ(board.version, state.board_version);
  }
}

TEST(DockBoard, RebuildsOnlyWhenTheBoardVersionMoved) {
  DockState state = board_state({{1, 5, 1, 0}});
  ASSERT_EQ(board_numbers(dock_board_tops(state).donors), (std::vector<std::uint32_t>{1}));
  state.viewers.at("1").diamonds = 0;
  EXPECT_EQ(board_numbers(dock_board_tops(state).donors), (std::vector<std::uint32_t>{1})) << "cached";
  ++state.board_version;
  EXPECT_TRUE(dock_board_tops(state).donors.empty());
}

}  // namespace
}  // namespace trovalen::overlay_live
