// How viewers are ranked on every overlay that ranks them: game tallies that grow and stay
// bounded, the one ranking order, the best entries of a tally or a word board, a viewer's rank
// and value on a points board, and the small word-board operations the overlays need.
#pragma once

#include "overlay_store/game_state.h"
#include "overlay_store/word_boards.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_live {

using overlay_store::Tally;
using overlay_store::TallyEntry;
using overlay_store::Viewer;
using overlay_store::WordBoardStore;
using overlay_store::WordEntry;

inline constexpr std::size_t kMaxTallyEntries = 500;
inline constexpr std::size_t kTallyNickChars = 64;

// The ranking order of every list of viewers: higher total first, then the earlier time, then
// the viewer id smaller byte for byte. True when `a` ranks before `b`.
[[nodiscard]] bool tally_order(const TallyEntry& a, const TallyEntry& b) noexcept;
[[nodiscard]] bool tally_order(const WordEntry& a, const WordEntry& b) noexcept;

// Adds a viewer's value to the tally and gives the viewer's total. The nick is cleaned (64
// characters) and replaces the stored one unless empty; an avatar off the platform's images
// counts as none. Only a positive value moves the total and the time. Beyond 500 entries the
// weakest goes (smallest total, then the latest time), possibly the viewer just added.
std::uint64_t add_to_tally(Tally& tally, const Viewer& viewer, std::uint64_t value, std::uint64_t now_ms);

// The first entry of the tally in ranking order; none for an empty tally.
[[nodiscard]] const TallyEntry* tally_leader(const Tally& tally) noexcept;

// Every entry of a tally in ranking order, and how many of them to show.
struct RankedTally {
  std::vector<const TallyEntry*> entries;  // into the tally: valid while it is unchanged
  std::size_t shown = 0;                   // min(limit, number of entries)
};
[[nodiscard]] RankedTally ranked_tally(const Tally& tally, std::size_t limit);

// Copies of the first k entries in ranking order (all of them when k is at least their number),
// without sorting the whole list.
[[nodiscard]] std::vector<TallyEntry> top_entries(std::span<const TallyEntry> entries, std::size_t k);
[[nodiscard]] std::vector<WordEntry> top_entries(std::span<const WordEntry> entries, std::size_t k);

// The first k lines of an overlay's word board, under the store's lock; none when the overlay
// has no board or its round was counted under another word list than `expected_key`.
[[nodiscard]] std::vector<WordEntry> word_board_top_lines(WordBoardStore& store, const std::string& overlay_id,
                                                          std::string_view expected_key, std::size_t k);

// One row of a points board.
struct PointsRow {
  Viewer viewer;
  std::uint64_t value = 0;
};

// A viewer's place on a points board.
struct BoardRank {
  Viewer viewer;
  std::uint64_t value = 0;
  std::size_t rank = 0;  // 1 for the first
  friend bool operator==(const BoardRank&, const BoardRank&) = default;
};

// The viewer's rank among the rows with a value: higher value first, then the nick, then the id,
// smaller byte for byte. None when the viewer has no row or a value of 0.
[[nodiscard]] std::optional<BoardRank> viewer_rank_in_board(std::span<const PointsRow> rows,
                                                            std::string_view viewer_id);

// The boards of the points store, in this order.
enum class PointsPeriod : std::uint8_t { zeza, jour, semaine, toujours };

// What the overlays read of the points store: one viewer's value on one board, 0 without a row.
// The store loads a day board from its files when it is not in memory.
class PointsValues {
 public:
  virtual ~PointsValues() = default;
  // Today's date by the store's clock.
  virtual std::chrono::year_month_day today() const = 0;
  virtual std::uint64_t live_value(std::string_view viewer_id) const = 0;
  virtual std::uint64_t all_time_value(std::string_view viewer_id) const = 0;
  // 0 when there is no board for that date.
  virtual std::uint64_t day_value(std::chrono::year_month_day date, std::string_view viewer_id) const = 0;
  // The viewer's place (1 for the first) in the period's ranked list; none without a row there.
  // The day boards the period needs are read first.
  virtual std::optional<std::uint32_t> period_rank(PointsPeriod period, std::string_view viewer_id) const = 0;
};

// The viewer's value for the period: the live, today, this week so far (every day board of the
// week summed, stopping at the largest value) or all time.
[[nodiscard]] std::uint64_t viewer_period_value(const PointsValues& points, PointsPeriod period,
                                                std::string_view viewer_id);

}  // namespace trovalen::overlay_live
