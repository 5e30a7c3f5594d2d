#include "points/rank_index.h"

#include "points/points_fixture_for_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace trovalen::points {
namespace {

using testing::viewer;

// The places of a board counted by a walk: one more than the entries that rank before.
std::optional<std::uint32_t> walked_rank(const PointsBoard& board, const std::string& key) {
  const BoardEntry* mine = board.find(key);
  if (!mine || mine->points == 0) return std::nullopt;
  std::uint32_t ahead = 0;
  board.for_each([&](const SharedText&, const BoardEntry& entry) {
    if (&entry != mine && ranks_before(entry, entry.points, *mine, mine->points)) ++ahead;
  });
  return ahead + 1;
}

// Enough viewers for the index's blocks to split and empty (a few thousand, many ties in points
// and nicks), changed one at a time and brought along after each change: every rank is the
// walk's, and the keys past a place are those a cap drops.
TEST(RankIndex, KeptInStepItGivesTheWalksPlacesAcrossItsBlocks) {
  PointsBoard board;
  const std::array<const PointsBoard*, 1> one{&board};
  RankIndex index;
  index.rebuild(one);
  std::mt19937 random(3);
  const std::array<std::string, 3> nicks{"a", "b", "Éa"};
  const auto check = [&](const char* when) {
    for (int i = 0; i < 4'000; i += 37) {
      const std::string key = std::to_string(i);
      ASSERT_EQ(index.rank(key), walked_rank(board, key)) << when << ", viewer " << key;
    }
    std::vector<BoardPair> pairs = board_pairs(board);
    std::sort(pairs.begin(), pairs.end(), [](const BoardPair& a, const BoardPair& b) {
      return ranks_before(*a.entry, a.points, *b.entry, b.points) ||
             (!ranks_before(*b.entry, b.points, *a.entry, a.points) && a.entry->id.view() < b.entry->id.view());
    });
    const std::vector<SharedText> tail = index.keys_from(1'000);
    ASSERT_EQ(tail.size(), pairs.size() > 1'000 ? pairs.size() - 1'000 : 0) << when;
    for (std::size_t i = 0; i < tail.size(); i += 101) EXPECT_EQ(tail[i], pairs[1'000 + i].entry->id) << when;
  };
  for (int i = 0; i < 12'000; ++i) {
    const std::string key = std::to_string(random() % 4'000);
    ASSERT_TRUE(index.follows(one));
    board_add(board, viewer(key, nicks[random() % nicks.size()]), 1 + random() % 4);
    index.refresh(key, one);
  }
  check("after the awards");
  for (int i = 0; i < 3'500; ++i) {
    const std::string key = std::to_string(random() % 4'000);
    board.erase(key);
    index.refresh(key, one);
  }
  check("after most went");
  EXPECT_EQ(index.size(), board.size());
  board.set("zero", PointsEntry{viewer("zero", "z"), 0});
  EXPECT_FALSE(index.follows(one)) << "a change the index was not told of";
  index.rebuild(one);
  EXPECT_EQ(index.rank("zero"), std::nullopt);
  check("made again");
}

}  // namespace
}  // namespace trovalen::points
