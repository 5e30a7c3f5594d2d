#include "overlay_live/tallies.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::overlay_live {
namespace {

using namespace std::chrono_literals;
using std::chrono::year_month_day;

constexpr std::uint64_t kTallyMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kTallyAvatar = "https://p16-sign.tiktokcdn.com/avatar.jpeg";

TallyEntry tl_entry(std::string id, std::uint64_t total, std::uint64_t at_ms) {
  return TallyEntry{.viewer = Viewer{.id = std::move(id), .nick = "n"}, .total = total, .at_ms = at_ms};
}

TEST(TallyOrder, HigherTotalThenEarlierTimeThenSmallerIdByBytes) {
  struct Case {
    std::string name;
    TallyEntry first;
    TallyEntry second;
  };
  const std::vector<Case> cases = {
      {"higher total first", tl_entry("b", 10, 9), tl_entry("a", 9, 1)},
      {"same total: who reached it first", tl_entry("b", 10, 1), tl_entry("a", 10, 2)},
      {"same total and time: smaller id", tl_entry("a", 10, 1), tl_entry("b", 10, 1)},
      {"a proper prefix before the longer id", tl_entry("ab", 10, 1), tl_entry("abc", 10, 1)},
      {"capital letters are smaller bytes", tl_entry("Z", 10, 1), tl_entry("a", 10, 1)},
      {"non-ASCII bytes are larger", tl_entry("z", 10, 1), tl_entry("\u00e9", 10, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(tally_order(c.first, c.second)) << c.name;
    EXPECT_FALSE(tally_order(c.second, c.first)) << c.name;
    const WordEntry a{.id = c.first.viewer.id, .total = c.first.total, .at = c.first.at_ms};
    const WordEntry b{.id = c.second.viewer.id, .total = c.second.total, .at = c.second.at_ms};
    EXPECT_TRUE(tally_order(a, b)) << "word entries: " << c.name;
    EXPECT_FALSE(tally_order(b, a)) << "word entries: " << c.name;
  }
}

TEST(AddToTally, UpdatesOneEntryPerViewer) {
  const Viewer lea{.id = "lea", .nick = "Léa", .avatar = std::string(kTallyAvatar)};
  struct Case {
    std::string name;
    Viewer viewer;
    std::uint64_t value;
    std::uint64_t expected_total;
    TallyEntry expected_entry;
  };
  // Léa is in the tally with 10 at 1000; each case adds at 5000.
  const std::vector<Case> cases = {
      {"a positive value moves total and time", Viewer{.id = "lea", .nick = "Léa"}, 5, 15, TallyEntry{lea, 15, 5000}},
      {"0 keeps total and time but takes the nick",
       Viewer{.id = "lea", .nick = "Léa2", .avatar = "https://p77-sign.tiktokcdn.com/b.webp"}, 0, 10,
       TallyEntry{Viewer{"lea", "Léa2", "https://p77-sign.tiktokcdn.com/b.webp"}, 10, 1000}},
      {"a nick that cleans to nothing keeps the previous one", Viewer{.id = "lea", .nick = " \u200b "}, 1, 11,
       TallyEntry{lea, 11, 5000}},
      {"a nick is cut to 64 characters", Viewer{.id = "lea", .nick = std::string(70, 'x')}, 0, 10,
       TallyEntry{Viewer{"lea", std::string(64, 'x'), std::string(kTallyAvatar)}, 10, 1000}},
      {"an avatar off the platform's images keeps the previous one",
       Viewer{.id = "lea", .nick = "", .avatar = "http://example.test/a.png"}, 0, 10, TallyEntry{lea, 10, 1000}},
      {"the total stops at the largest value", Viewer{.id = "lea"}, kTallyMax, kTallyMax,
       TallyEntry{lea, kTallyMax, 5000}},
  };
  for (const auto& c : cases) {
    Tally tally{{TallyEntry{lea, 10, 1000}}};
    EXPECT_EQ(add_to_tally(tally, c.viewer, c.value, 5000), c.expected_total) << c.name;
    ASSERT_EQ(tally.entries.size(), 1u) << c.name;
    EXPECT_EQ(tally.entries[0], c.expected_entry) << c.name;
  }
}

TEST(AddToTally, NewViewerIsAppendedWithItsCleanedNickEvenEmpty) {
  Tally tally;
  EXPECT_EQ(add_to_tally(tally, Viewer{.id = " id ", .nick = "\u200b", .avatar = "bad"}, 0, 42), 0u);
  ASSERT_EQ(tally.entries.size(), 1u);
  EXPECT_EQ(tally.entries[0], (TallyEntry{Viewer{" id ", "", std::nullopt}, 0, 42}));
}

// 500 viewers "v<i>" with total 10, each at time i.
Tally tl_full_tally() {
  Tally tally;
  for (std::size_t i = 0; i < kMaxTallyEntries; ++i) tally.entries.push_back(tl_entry(fmt::format("v{}", i), 10, i));
  return tally;
}

TEST(AddToTally, FullTallyEvictsTheWeakest) {
  {
    // The newcomer brings the lowest total: it goes itself.
    Tally tally = tl_full_tally();
    EXPECT_EQ(add_to_tally(tally, Viewer{.id = "new"}, 3, 9000), 3u);
    EXPECT_EQ(tally.entries, tl_full_tally().entries);
  }
  {
    // Among equal totals the latest goes: v499 (time 499) yields to a newcomer with more; the
    // newcomer, last in the list, takes its place.
    Tally tally = tl_full_tally();
    EXPECT_EQ(add_to_tally(tally, Viewer{.id = "new"}, 11, 9000), 11u);
    ASSERT_EQ(tally.entries.size(), kMaxTallyEntries);
    EXPECT_EQ(tally.entries.back().viewer.id, "new");
    EXPECT_EQ(std::count_if(tally.entries.begin(), tally.entries.end(),
                            [](const TallyEntry& e) { return e.viewer.id == "v499"; }),
              0);
  }
  {
    // With equal totals and times the first in the list goes, and the last entry fills its slot.
    Tally tally = tl_full_tally();
    for (auto& entry : tally.entries) entry.at_ms = 7;
    tally.entries[3].total = 1;
    tally.entries[8].total = 1;
    EXPECT_EQ(add_to_tally(tally, Viewer{.id = "new"}, 10, 7), 10u);
    ASSERT_EQ(tally.entries.size(), kMaxTallyEntries);
    EXPECT_EQ(tally.entries[3].viewer.id, "new");
    EXPECT_EQ(tally.entries[8].viewer.id, "v8");
  }
}

TEST(TallyLeader, FirstInRankingOrderOrNone) {
  struct Case {
    std::string name;
    Tally tally;
    std::optional<std::string> leader_id;
  };
  const std::vector<Case> cases = {
      {"empty tally", Tally{}, std::nullopt},
      {"higher total wins wherever it sits", Tally{{tl_entry("a", 5, 1), tl_entry("b", 9, 2)}}, "b"},
      {"same total: the earlier time", Tally{{tl_entry("a", 9, 3), tl_entry("b", 9, 2)}}, "b"},
      {"same total and time: the smaller id", Tally{{tl_entry("b", 9, 2), tl_entry("a", 9, 2)}}, "a"},
  };
  for (const auto& c : cases) {
    const TallyEntry* leader = tally_leader(c.tally);
    EXPECT_EQ(leader ? std::optional(leader->viewer.id) : std::nullopt, c.leader_id) << c.name;
  }
}

TEST(RankedTally, AllEntriesInOrderAndTheNumberToShow) {
  const Tally tally{{tl_entry("c", 5, 3), tl_entry("a", 9, 2), tl_entry("b", 5, 1)}};
  const RankedTally five = ranked_tally(tally, 5);
  EXPECT_EQ(five.shown, 3u);
  std::vector<std::string> ids;
  for (const TallyEntry* entry : five.entries) ids.push_back(entry->viewer.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ranked_tally(tally, 2).shown, 2u);
  EXPECT_EQ(ranked_tally(tally, 2).entries.size(), 3u);
  EXPECT_EQ(ranked_tally(Tally{}, 5).shown, 0u);
}

TEST(TopEntries, SameAsSortingTheWholeListAndKeepingTheFirst) {
  // Many equal totals and times, so that only the whole order decides.
  std::vector<TallyEntry> entries;
  for (std::size_t i = 0; i < 300; ++i) {
    entries.push_back(tl_entry(fmt::format("v{}", (i * 7919) % 300), (i * 31) % 7, (i * 17) % 5));
  }
  std::vector<TallyEntry> sorted = entries;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return tally_order(a, b); });
  std::vector<WordEntry> words;
  for (const auto& e : entries) words.push_back(WordEntry{.id = e.viewer.id, .total = e.total, .at = e.at_ms});
  for (const std::size_t k : {0u, 1u, 2u, 10u, 299u, 300u, 1000u}) {
    const std::vector<TallyEntry> expected(sorted.begin(), sorted.begin() + std::min(k, sorted.size()));
    EXPECT_EQ(top_entries(entries, k), expected) << k;
    const auto top_words = top_entries(words, k);
    ASSERT_EQ(top_words.size(), expected.size()) << k;
    for (std::size_t i = 0; i < top_words.size(); ++i) EXPECT_EQ(top_words[i].id, expected[i].viewer.id) << k;
  }
}

WordBoardStore tl_word_store() {
  overlay_store::WordBoards boards;
  overlay_store::WordState board{.key = "list-1", .ends_at = 5000};
  board.entries = {WordEntry{.id = "a", .total = 2, .at = 3}, WordEntry{.id = "b", .total = 4, .at = 1},
                   WordEntry{.id = "c", .total = 2, .at = 2}};
  boards.boards.emplace("ov1", std::move(board));
  boards.boards.emplace("ov2", overlay_store::WordState{.key = "list-1"});
  return WordBoardStore("unused-wordboards.json", std::move(boards));
}

TEST(WordBoardTopLines, OnlyForTheCurrentWordList) {
  WordBoardStore store = tl_word_store();
  const auto ids = [](const std::vector<WordEntry>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.id);
    return out;
  };
  EXPECT_EQ(ids(word_board_top_lines(store, "ov1", "list-1", 2)), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(ids(word_board_top_lines(store, "ov1", "list-1", 10)), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_TRUE(word_board_top_lines(store, "ov1", "list-2", 10).empty()) << "round started with another word list";
  EXPECT_TRUE(word_board_top_lines(store, "ov1", "List-1", 10).empty()) << "keys compare byte for byte";
  EXPECT_TRUE(word_board_top_lines(store, "none", "list-1", 10).empty());
}

TEST(WordBoardStopRound, ClearsARunningRoundAndMarksTheStore) {
  WordBoardStore store = tl_word_store();
  store.stop_word_board_round("ov2");  // no round running
  store.stop_word_board_round("none");
  EXPECT_FALSE(store.with([](const overlay_store::WordBoards& b) { return b.dirty; }));
  store.stop_word_board_round("ov1");
  store.with([](const overlay_store::WordBoards& b) {
    EXPECT_TRUE(b.dirty);
    EXPECT_FALSE(b.boards.at("ov1").ends_at.has_value());
    EXPECT_EQ(b.boards.at("ov1").entries.size(), 3u);
  });
}

TEST(ViewerRankInBoard, RanksByValueThenNickThenId) {
  const std::vector<PointsRow> rows = {
      {Viewer{"z", "Zoé", std::string(kTallyAvatar)}, 10},
      {Viewer{"y", "Anna", std::nullopt}, 10},
      {Viewer{"x", "Bob", std::nullopt}, 4},
      {Viewer{"w", "Anna", std::nullopt}, 0},
      {Viewer{"v", "Anna", std::nullopt}, 4},
      {Viewer{"u", "Bob", std::nullopt}, 4},
  };
  struct Case {
    std::string id;
    std::optional<std::size_t> rank;
  };
  const std::vector<Case> cases = {
      {"y", 1},  // same value, smaller nick
      {"z", 2},
      {"v", 3},  // nick "Anna" before "Bob"
      {"u", 4},  // same value and nick as x: smaller id first
      {"x", 5},
      {"w", std::nullopt},  // a value of 0
      {"nobody", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto rank = viewer_rank_in_board(rows, c.id);
    ASSERT_EQ(rank.has_value(), c.rank.has_value()) << c.id;
    if (rank) {
      EXPECT_EQ(rank->rank, *c.rank) << c.id;
    }
  }
  EXPECT_EQ(viewer_rank_in_board(rows, "z"), (BoardRank{rows[0].viewer, 10, 2}));
}

// A points store whose boards are plain maps.
class TallyFakePoints final : public PointsValues {
 public:
  year_month_day today_date{};
  std::map<std::string, std::uint64_t> live;
  std::map<std::string, std::uint64_t> all_time;
  std::map<std::pair<std::chrono::sys_days, std::string>, std::uint64_t> days;

  year_month_day today() const override { return today_date; }
  std::uint64_t live_value(std::string_view id) const override { return value_in(live, std::string(id)); }
  std::uint64_t all_time_value(std::string_view id) const override { return value_in(all_time, std::string(id)); }
  std::uint64_t day_value(year_month_day date, std::string_view id) const override {
    const auto found = days.find({std::chrono::sys_days{date}, std::string(id)});
    return found == days.end() ? 0 : found->second;
  }
  std::optional<std::uint32_t> period_rank(PointsPeriod, std::string_view) const override { return std::nullopt; }

 private:
  template <class Map, class Key>
  static std::uint64_t value_in(const Map& map, const Key& key) {
    const auto found = map.find(key);
    return found == map.end() ? 0 : found->second;
  }
};

TEST(ViewerPeriodValue, ReadsTheBoardOfThePeriod) {
  using std::chrono::year;
  const year_month_day sunday{year{2024}, std::chrono::June, std::chrono::day{2}};
  const year_month_day monday{year{2024}, std::chrono::June, std::chrono::day{3}};
  const year_month_day tuesday{year{2024}, std::chrono::June, std::chrono::day{4}};
  const year_month_day next_monday{year{2024}, std::chrono::June, std::chrono::day{10}};
  TallyFakePoints points;
  points.live = {{"a", 3}};
  points.all_time = {{"a", 900}};
  points.days = {{{std::chrono::sys_days{sunday}, "a"}, 100},
                 {{std::chrono::sys_days{monday}, "a"}, 20},
                 {{std::chrono::sys_days{tuesday}, "a"}, 5},
                 {{std::chrono::sys_days{next_monday}, "a"}, 1000}};
  struct Case {
    std::string name;
    year_month_day today;
    PointsPeriod period;
    std::string id;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {"live board", monday, PointsPeriod::zeza, "a", 3},
      {"all time", monday, PointsPeriod::toujours, "a", 900},
      {"today", tuesday, PointsPeriod::jour, "a", 5},
      {"today without a board", year_month_day{year{2024}, std::chrono::June, std::chrono::day{5}}, PointsPeriod::jour,
       "a", 0},
      {"week on a Monday: Monday only, not a later board", monday, PointsPeriod::semaine, "a", 20},
      {"week on a Tuesday: not the Sunday before", tuesday, PointsPeriod::semaine, "a", 25},
      {"week on a Sunday: Monday to Sunday", year_month_day{year{2024}, std::chrono::June, std::chrono::day{9}},
       PointsPeriod::semaine, "a", 25},
      {"absent from every board", tuesday, PointsPeriod::semaine, "b", 0},
  };
  for (const auto& c : cases) {
    points.today_date = c.today;
    EXPECT_EQ(viewer_period_value(points, c.period, c.id), c.expected) << c.name;
  }
  points.days[{std::chrono::sys_days{tuesday}, "a"}] = kTallyMax;
  points.today_date = tuesday;
  EXPECT_EQ(viewer_period_value(points, PointsPeriod::semaine, "a"), kTallyMax) << "the sum stops at the largest value";
}

}  // namespace
}  // namespace trovalen::overlay_live
