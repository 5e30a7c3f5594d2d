#include "giftboards/tik360_tallies.h"

#include "base/clock.h"
#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"
#include "giftboards/boards.h"
#include "giftboards/ranking.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::giftboards {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

constexpr std::uint64_t kNow = 1773230400000;  // 11 March 2026, noon UTC

Tik360GiftRow row(std::string user, std::uint64_t gift, std::uint64_t count, std::uint64_t coins,
                  std::string nickname = "", std::string unique_id = "") {
  return Tik360GiftRow{"g",  std::move(user), std::move(unique_id), std::move(nickname), std::nullopt, gift, count,
                       coins};
}

Tally tally_of(std::initializer_list<std::tuple<std::uint64_t, std::string, std::uint64_t, std::uint64_t>> entries) {
  Tally tally;
  for (const auto& [gift, viewer, count, coins] : entries) tally.gifts[gift][viewer] = {count, coins};
  return tally;
}

struct Tik360Tallies : ::testing::Test {
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
  std::shared_ptr<GiftBoardsState> state = load_gift_boards(dir.path(), clock, clock).state;
  fs::path tallies = dir / "gift-tallies";

  Tally imported() {
    return state->tallies.with([](const TallyState& t) { return t.imported; });
  }
  std::map<std::string, Tally> tik360_days() {
    return state->tallies.with([](const TallyState& t) { return t.tik360_days; });
  }
};

TEST_F(Tik360Tallies, ImportedRowsAddUpAndReplaceThePreviousImport) {
  ASSERT_TRUE(record_imported_gift_rows(*state, {row("7", 5655, 2, 2, "  ", "lea"), row("7", 5655, 3, 3, "Léa"),
                                                 row("7", 1, 1, 10), row("8", 1, 4, 40)}));
  EXPECT_EQ(imported(), tally_of({{5655, "7", 5, 5}, {1, "7", 1, 10}, {1, "8", 4, 40}}));
  // A blank nickname gives the handle; the first row of a viewer decides.
  EXPECT_EQ(state->tallies.with([](const TallyState& t) { return t.viewers.at("7").nick; }), "lea");
  EXPECT_EQ(parse_tally(read_file(tallies / "imported.json")), imported());

  ASSERT_TRUE(record_imported_gift_rows(*state, {row("9", 2, 1, 1, "neuf")}));
  EXPECT_EQ(imported(), tally_of({{2, "9", 1, 1}}));
  EXPECT_EQ(parse_tally(read_file(tallies / "imported.json")), imported());
  ASSERT_TRUE(record_imported_gift_rows(*state, {}));
  EXPECT_TRUE(imported().gifts.empty());
  EXPECT_EQ(parse_tally(read_file(tallies / "imported.json")), Tally{});
}

// A failed write of "imported.json" used to be answered as a success: it is returned, and the
// tally stays replaced in memory.
TEST_F(Tik360Tallies, FailedImportedWriteIsReturned) {
  fs::create_directories(tallies / "imported.json.tmp" / "in-the-way");
  const auto recorded = record_imported_gift_rows(*state, {row("7", 1, 1, 1, "lea")});
  ASSERT_FALSE(recorded);
  EXPECT_TRUE(recorded.error().starts_with("Classement des cadeaux importé mais non enregistré : "))
      << recorded.error();
  EXPECT_EQ(imported(), tally_of({{1, "7", 1, 1}}));
}

TEST_F(Tik360Tallies, HistoryReplacesTheDaysAndReportsTheNewOnes) {
  // The application counted 2026-03-02 itself; an old TIK360 day and other files are on disk.
  state->tallies.with([](TallyState& t) { add_gift(t, "2026-03-02", 1, "7", 1, 1); });
  write_file(tallies / "tik360-days" / "2026-01-01.json", R"({"gifts": {"1": {"7": {"count": 1, "coins": 1}}}})");
  write_file(tallies / "tik360-days" / "2026-13-01.json", "{}");
  write_file(tallies / "tik360-days" / "2026-01-01.json.bak", "keep");
  write_file(tallies / "tik360-days" / "notes.txt", "keep");
  Tik360History history;
  history.days["2026-03-01"] = tally_of({{1, "7", 2, 20}, {2, "8", 1, 5}});
  history.days["2026-03-02"] = tally_of({{1, "7", 9, 9}});
  history.days["2026-03-03"] = Tally{};  // empty: counted, not stored
  history.days["bad-key"] = tally_of({{1, "7", 1, 1}});
  history.viewers["8"] = {"huit", std::nullopt};
  history.checked = 100;
  history.mismatches = 3;
  const auto report = store_tik360_history(*state, history);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->days, 3u);
  EXPECT_EQ(report->first_day, "2026-03-01");
  EXPECT_EQ(report->last_day, "bad-key");
  EXPECT_EQ(report->gifts, 2u);
  EXPECT_EQ(report->viewers, 2u);
  EXPECT_EQ(report->sent, 4u);
  EXPECT_EQ(report->coins, 26u);
  EXPECT_EQ(report->own_days, 1u);
  EXPECT_EQ(report->checked, 100u);
  EXPECT_EQ(report->mismatches, 3u);

  const auto days = tik360_days();
  EXPECT_EQ(days.size(), 2u);  // own days are stored too
  EXPECT_TRUE(days.contains("2026-03-01") && days.contains("2026-03-02"));
  EXPECT_EQ(parse_tally(read_file(tallies / "tik360-days" / "2026-03-01.json")), days.at("2026-03-01"));
  EXPECT_FALSE(fs::exists(tallies / "tik360-days" / "2026-01-01.json"));
  EXPECT_FALSE(fs::exists(tallies / "tik360-days" / "2026-13-01.json"));
  EXPECT_EQ(read_file(tallies / "tik360-days" / "2026-01-01.json.bak"), "keep");
  EXPECT_EQ(read_file(tallies / "tik360-days" / "notes.txt"), "keep");
  EXPECT_FALSE(fs::exists(tallies / "tik360-days.new"));
  EXPECT_EQ(state->tallies.with([](const TallyState& t) { return t.viewers.at("8").nick; }), "huit");

  // An empty history empties the map and the folder's day files.
  ASSERT_TRUE(store_tik360_history(*state, Tik360History{}));
  EXPECT_TRUE(tik360_days().empty());
  EXPECT_FALSE(fs::exists(tallies / "tik360-days" / "2026-03-01.json"));
  EXPECT_EQ(read_file(tallies / "tik360-days" / "notes.txt"), "keep");
}

// A day that failed to be written used to leave the days before it new and the others old: the
// previous history stays whole, on disk and in memory.
TEST_F(Tik360Tallies, FailedDayLeavesThePreviousHistoryWhole) {
  Tik360History first;
  for (int d = 1; d <= 5; ++d) first.days[fmt::format("2026-02-0{}", d)] = tally_of({{1, "7", 1, 1}});
  ASSERT_TRUE(store_tik360_history(*state, first));
  const std::string before = read_file(tallies / "tik360-days" / "2026-02-01.json");

  Tik360History second;
  for (int d = 1; d <= 5; ++d) second.days[fmt::format("2026-02-0{}", d)] = tally_of({{2, "8", 5, 5}});
  // The third day's save stops as a failed write would.
  const auto stop =
      jsonfile::SaveStopForTesting(tallies / "tik360-days.new" / "2026-02-03.json", jsonfile::SaveStep::staged);
  const auto stored = store_tik360_history(*state, second);
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("Historique TIK360 non enregistré : jour 2026-02-03 non enregistré : "))
      << stored.error();
  EXPECT_EQ(read_file(tallies / "tik360-days" / "2026-02-01.json"), before);
  EXPECT_EQ(tik360_days(), first.days);
  EXPECT_FALSE(fs::exists(tallies / "tik360-days.new"));
}

TEST_F(Tik360Tallies, HistoryFolderSetAsideBeforeASwapIsPutBackAtLoad) {
  Tik360History history;
  history.days["2026-02-01"] = tally_of({{1, "7", 1, 1}});
  ASSERT_TRUE(store_tik360_history(*state, history));
  fs::rename(tallies / "tik360-days", tallies / "tik360-days.old");
  const auto again = load_gift_boards(dir.path(), clock, clock).state;
  EXPECT_EQ(again->tallies.with([](const TallyState& t) { return t.tik360_days; }), history.days);
}

}  // namespace

namespace store_contract_test {

// The imported tally under the store-file contract; a change is an import.
struct ImportedTallyStoreFile {
  using Store = std::shared_ptr<GiftBoardsState>;
  static fs::path file_name() { return fs::path("gift-tallies") / "imported.json"; }
  static std::string sample_text() { return R"({"gifts": {"5655": {"7": {"count": 2, "coins": 2}}}})"; }
  static Store load(const fs::path& folder) {
    auto clock = std::make_shared<ManualClock>(kNow);
    return load_gift_boards(folder, clock, clock).state;
  }
  static bool holds_defaults(const Store& state) {
    return state->tallies.with([](const TallyState& t) { return t.imported.gifts.empty(); });
  }
  static bool holds_sample(const Store& state) {
    return state->tallies.with([](const TallyState& t) { return t.imported.gifts.contains(5655); });
  }
  static void change_and_save(Store& state) { (void)record_imported_gift_rows(*state, {row("9", 1, 1, 1, "neuf")}); }
};

}  // namespace store_contract_test
}  // namespace trovalen::giftboards

TROVALEN_STORE_FILE_CONTRACT(ImportedGiftTally, trovalen::giftboards::store_contract_test::ImportedTallyStoreFile);
