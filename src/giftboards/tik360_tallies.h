// What the TIK360 import brings into the gift tallies: the gift rankings read live, summed into
// the imported tally ("imported.json"), and TIK360's day history, which replaces the TIK360 day
// tallies ("tik360-days/"). Both record the viewers they name that the registry does not know,
// write the pending tally files and wake the board pages.
#pragma once

#include "giftboards/tally.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::giftboards {

class GiftBoardsState;

// What one viewer sent of one gift, as TIK360's rankings give it.
struct Tik360GiftRow {
  std::string gift_name;
  std::string user_id;  // 1 to 24 ASCII digits, not all "0"
  std::string unique_id;
  std::string nickname;
  std::optional<std::string> avatar;
  std::uint64_t gift_id = 0;
  std::uint64_t count = 0;
  std::uint64_t coins = 0;
};

// Replaces the imported tally by the sums of `rows` and writes "imported.json"; the tally stays
// replaced in memory when the write fails, and the failure is returned.
[[nodiscard]] std::expected<void, std::string> record_imported_gift_rows(GiftBoardsState& state,
                                                                         const std::vector<Tik360GiftRow>& rows);

struct Tik360HistoryViewer {
  std::string nick;
  std::optional<std::string> avatar;
};

// TIK360's gifts of each day, with the viewers they name and the import's reconciliation counts.
struct Tik360History {
  std::map<std::string, Tally> days;
  std::map<std::string, Tik360HistoryViewer> viewers;
  std::uint64_t checked = 0;
  std::uint64_t mismatches = 0;
};

// What an import of the history brought (the days the application had not counted itself).
struct Tik360HistoryReport {
  std::uint64_t days = 0;
  std::string first_day;
  std::string last_day;
  std::uint64_t gifts = 0;
  std::uint64_t viewers = 0;
  std::uint64_t sent = 0;
  std::uint64_t coins = 0;
  std::uint64_t own_days = 0;
  std::uint64_t checked = 0;
  std::uint64_t mismatches = 0;
};
BOOST_DESCRIBE_STRUCT(Tik360HistoryReport, (),
                      (days, first_day, last_day, gifts, viewers, sent, coins, own_days, checked, mismatches))

// Replaces the TIK360 day tallies, in memory and in "tik360-days", by the history's days that hold
// a gift. The new folder is made beside the old one and swapped in whole: a day that cannot be
// written leaves the previous history as it was, on disk and in memory ("Historique TIK360 non
// enregistré : jour <day> non enregistré : <cause>").
[[nodiscard]] std::expected<Tik360HistoryReport, std::string> store_tik360_history(GiftBoardsState& state,
                                                                                   Tik360History history);

}  // namespace trovalen::giftboards
