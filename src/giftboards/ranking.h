// A gift board's ranking over its period: which day tallies the period takes (the live days,
// TIK360's days the live has no gift for, the imported totals when all time and no TIK360 day),
// the viewers' sums for the board's gift, their order, and the view a board page draws.
#pragma once

#include "giftboards/boards.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::giftboards {

struct RankingRow {
  std::uint32_t rank = 0;
  std::string id;
  std::string nick;  // "Spectateur" when the registry has no name
  std::optional<std::string> avatar;
  std::uint64_t count = 0;
  std::uint64_t coins = 0;
  friend bool operator==(const RankingRow&, const RankingRow&) = default;
};

struct BoardView {
  Board board;
  Settings settings;
  bool visible = false;
  std::vector<RankingRow> rows;
};

// A day range, both ends included; none for every day.
using DayRange = std::optional<std::pair<std::string, std::string>>;
[[nodiscard]] DayRange range_of(const Settings& settings);

// Calls `visit` for each tally the range covers (the caller holds the tally lock).
void tallies_in_range(const TallyState& state, const DayRange& range, const std::function<void(const Tally&)>& visit);

// One gift's sums over every day, as a board of no range adds them up: kept in the state's
// all-time sums, made there at the first call (the caller holds the tally lock).
[[nodiscard]] const GiftSums& all_time_sums(const TallyState& state, std::uint64_t gift_id);

// The view of one board; none when no board has the key. `preview`: always visible.
[[nodiscard]] std::optional<BoardView> board_ranking(const GiftBoardsState& state, std::string_view key,
                                                     bool preview = false);

// The data of a board page's "board" event: compact JSON in the page's key order.
[[nodiscard]] std::string board_view_json(const BoardView& view);

}  // namespace trovalen::giftboards
