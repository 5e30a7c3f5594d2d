#include "tik360/live_table.h"

#include <gtest/gtest.h>

#include <chrono>

namespace trovalen::tik360 {
namespace {

const LocalZone kLiveZone = LocalZone::fixed(std::chrono::minutes(0));

RawRow raw(std::string id, std::string points, std::string likes = "", std::string lives = "", std::string first = "",
           std::string last = "", std::string handle = "", std::string nick = "") {
  return RawRow{std::move(id),    std::move(handle), std::move(nick),  std::move(points),
                std::move(likes), std::move(lives),  std::move(first), std::move(last)};
}

TEST(LiveTable, RowsMergeByTrimmedIdPointsFirst) {
  const auto rows = merge_live_rows({raw(" 123", "0", "", "2", "1700000000000", "1700000000000", "lea", " Léa "),
                                     raw("123", "50", "", "7", "1600000000000", "x", "other", "Autre"),
                                     raw("123", "60", "", "3", "y", "1800000000000"), raw("9", "5")},
                                    {raw("123", "", "8"), raw("77", "", "4", "", "", "", "@bob")});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (CsvRow{1, {"123", "@lea", " Léa ", "50", "8", "7", "y", "1800000000000"}}));
  EXPECT_EQ(rows[1], (CsvRow{2, {"9", "", "", "5", "0", "", "", ""}}));
  EXPECT_EQ(rows[2], (CsvRow{3, {"77", "@@bob", "", "0", "4", "", "", ""}}));
}

// The fingerprint used to hash the rows in the order the pages finished and joined the cells
// with ";" unescaped: the same boards read in another order differed, and a ";" moved between
// cells hashed the same.
TEST(LiveTable, FingerprintFollowsTheContentNotTheOrderOfTheRows) {
  const auto a = merge_live_rows({raw("1", "5"), raw("2", "6")}, {});
  const auto b = merge_live_rows({raw("2", "6"), raw("1", "5")}, {});
  EXPECT_EQ(live_table_fingerprint(a), live_table_fingerprint(b));
  EXPECT_EQ(live_table_fingerprint(a).size(), 64u);
  const auto c = merge_live_rows({raw("1", "5", "", "", "", "", "", "x;y")}, {});
  const auto d = merge_live_rows({raw("1", "5", "", "", "", "", "x", "y")}, {});
  EXPECT_NE(live_table_fingerprint(c), live_table_fingerprint(d));
  EXPECT_NE(live_table_fingerprint(a), live_table_fingerprint(merge_live_rows({raw("1", "5"), raw("2", "7")}, {})));
}

TEST(LiveTable, ReadingJournalAndAnUnusableBoard) {
  ReadJournal journal;
  const auto read =
      build_live_reading({raw("1", "5"), raw("2", "0"), raw("x", "3")}, {raw("1", "", "9")}, 4, kLiveZone, journal);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->reading.kind, ImportKind::merged);
  EXPECT_EQ(read->reading.points->rows.size(), 1u);
  EXPECT_EQ(journal.lines(), (std::vector<std::string>{
                                 "Points : 3 lignes lues → 1 viewers retenus (1 illisibles, 1 à zéro, 0 en double)",
                                 "Tapotages : 1 lignes lues → 1 viewers retenus (1 illisibles, 1 à zéro, 0 en double)",
                                 "terminé : 1 viewers avec points, 1 tapoteurs, 4 lignes de cadeaux"}));

  ReadJournal failed_journal;
  const auto failed =
      build_live_reading({raw("1", "5")}, {raw(std::string(400, '9'), "", "abc")}, 0, kLiveZone, failed_journal);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            (Tik360Status{Tik360Status::Kind::bad_page,
                          "1 lignes lues, aucune avec un ID TikTok et une valeur lisibles", Tik360Board::taps}));
  const auto lines = failed_journal.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[2].starts_with("Tapotages : aucune ligne utilisable, exemple : RawRow { user_id: \"999"));
  EXPECT_EQ(lines[2].size(), std::string_view("Tapotages : aucune ligne utilisable, exemple : ").size() + 300);
}

TEST(LiveTable, JournalKeepsTwoHundredLinesThenSaysItWasCut) {
  ReadJournal journal;
  for (int i = 0; i < 205; ++i) journal.append(std::to_string(i));
  const auto lines = journal.lines();
  ASSERT_EQ(lines.size(), 201u);
  EXPECT_EQ(lines[199], "199");
  EXPECT_EQ(lines[200], "… (journal tronqué)");
}

TEST(LiveTable, AddressesLoseTheirQueryAndFragment) {
  EXPECT_EQ(address_for_journal("http://127.0.0.1:5173/#/leaderboard?token=abc"), "http://127.0.0.1:5173/");
  EXPECT_EQ(address_for_journal("http://127.0.0.1:5173/index.html?session=1#/x"), "http://127.0.0.1:5173/index.html");
  EXPECT_EQ(address_for_journal("ws://127.0.0.1:9222/devtools/page/A"), "ws://127.0.0.1:9222/devtools/page/A");
}

}  // namespace
}  // namespace trovalen::tik360
