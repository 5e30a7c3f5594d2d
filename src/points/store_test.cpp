#include "points/store.h"

#include "base/days.h"
#include "base/json.h"
#include "base/store_contract_test.h"
#include "points/edits.h"
#include "points/points_fixture_for_test.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

namespace trovalen::points {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const std::string kAvatar = "https://p16-webcast.tiktokcdn.com/img/a.png";

std::string day_text(const Viewer& v, std::uint64_t points) {
  PointsBoard board;
  board_add(board, v, points);
  return board_pretty_text(board);
}

TEST(PointsBoards, AddKeepsTheLatestViewerAndSaturates) {
  PointsBoard board;
  board_add(board, viewer("1", "lea"), 0);
  EXPECT_TRUE(board.empty());
  board_add(board, viewer("1", "lea"), 5);
  board_add(board, viewer("1", "Léa", kAvatar), 3);
  EXPECT_EQ(board.at("1"), (PointsEntry{viewer("1", "Léa", kAvatar), 8}));
  board_add(board, viewer("1", "Léa", kAvatar), UINT64_MAX);
  board_add(board, viewer("1", "Léa", kAvatar), 1);
  EXPECT_EQ(board.at("1").points, UINT64_MAX);
}

TEST(PointsBoards, RankingOrderAndTopRows) {
  PointsBoard board;
  board_add(board, viewer("2", "alice"), 10);
  board_add(board, viewer("1", "Zoe"), 10);  // "Z" sorts before "a" as bytes
  board_add(board, viewer("3", "Zoe"), 10);
  board_add(board, viewer("4", "bob"), 30);
  board.set("5", PointsEntry{viewer("5", "zero"), 0});
  const auto rows = top_rows(board_pairs(board), 10);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].viewer.id, "4");
  EXPECT_EQ(rows[1].viewer.id, "1");
  EXPECT_EQ(rows[2].viewer.id, "3");
  EXPECT_EQ(rows[3].viewer.id, "2");
  EXPECT_EQ(rows[3].rank, 4u);
  EXPECT_TRUE(top_rows(board_pairs(board), 0).empty());
  const auto two = top_rows(board_pairs(board), 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].viewer.id, "1");
}

TEST(PointsBoards, FileFormsReadBackAndRefuseRepeatedMembers) {
  auto board = parse_board(R"({"viewers": {"1": {"viewer": {"id": "1", "nick": "a"}, "points": 1},
                                           "1": {"viewer": ["1", "b", null], "points": 2}}})");
  ASSERT_TRUE(board) << board.error();
  EXPECT_EQ(board->at("1"), (PointsEntry{viewer("1", "b"), 2}));
  EXPECT_EQ(board_compact_text(*board),
            R"({"viewers":{"1":{"viewer":{"id":"1","nick":"b","avatar":null},"points":2}}})");
  EXPECT_FALSE(parse_board(R"({"viewers": {"1": {"viewer": {"id": "1", "nick": "a"}, "points": 1, "points": 2}}})"));
  EXPECT_FALSE(parse_board(R"({"viewers": {"1": {"viewer": {"id": "1", "nick": "a"}, "points": -1}}})"));
  EXPECT_FALSE(parse_board(R"({"viewers": {"1": {"viewer": {"id": "1", "nick": "a"}, "points": 1.5}}})"));
  EXPECT_TRUE(parse_board(R"([{"1": [["1", "a", null], 4]}])"));
  auto zeza = parse_zeza_file(R"({"viewers": {}, "owner": null})");
  ASSERT_TRUE(zeza);
  EXPECT_EQ(zeza_file_text(*zeza), "{\n  \"viewers\": {}\n}");
}

// The one-pass reader takes the object form the boards write and leaves every other text to
// the long way: what it reads must be the long way's board, and parse_board must give the long
// way's board or error. `quick` says whether the one-pass reader is meant to take the text.
TEST(PointsBoards, OnePassReadingGivesTheLongWaysBoardOrLeavesTheText) {
  PointsBoard written;
  board_add(written, viewer("1", "Léa \"la\" \\ \x01", kAvatar), 7);
  board_add(written, viewer("22", "bob"), UINT64_MAX);
  board_add(written, viewer("333", "tab\there", ""), 1);
  written.set("k", PointsEntry{viewer("other id", ""), 0});
  const auto entry = [](std::string_view members) {
    return R"({"viewers": {"1": {"viewer": {"id": "1", "nick": "a"}, )" + std::string(members) + "}}}";
  };
  const auto with_viewer = [](std::string_view members) {
    return R"({"viewers": {"1": {"viewer": {)" + std::string(members) + R"(}, "points": 1}}})";
  };
  // The entries go on the board a few dozen at a time: boards longer than that, one with a key
  // given again far from its first.
  const auto many = [](int count, int again_at) {
    std::string text = R"({"viewers": {)";
    for (int i = 0; i < count; ++i) {
      const std::string key = std::to_string(i == again_at ? 3 : i);
      text += fmt::format(R"({}"{}": {{"viewer": {{"id": "{}", "nick": "n{}"{}}}, "points": {}}})", i ? ", " : "", key,
                          key, i, i % 3 ? R"(, "avatar": "a")" : "", i);
    }
    return text + "}}";
  };
  struct Case {
    std::string name;
    std::string text;
    bool quick;
    bool live = false;  // read as the live board's file
  };
  const std::vector<Case> cases{
      {"a day file as written", board_pretty_text(written), true},
      {"a board of 100 viewers", many(100, -1), true},
      {"a viewer given again 67 entries later", many(100, 70), false},
      {"the all-time board as written", board_compact_text(written), true},
      {"the live file as written", zeza_file_text(ZezaFile{written, "alice", 1'700'000'000'000}), true, true},
      {"an empty board", "{}", true},
      {"an empty live file", "{}", true, true},
      {"members in another order", R"({"viewers": {"1": {"points": 2, "viewer": {"nick": "a", "id": "1"}}}})", true},
      {"escaped texts", R"({"viewers": {"\u0031": {"viewer": {"id": "\u0031", "nick": "\n\""}, "points": 1}}})", true},
      {"an id other than the key", R"({"viewers": {"k": {"viewer": {"id": "1", "nick": "a"}, "points": 1}}})", true},
      {"avatar null", with_viewer(R"("id": "1", "nick": "a", "avatar": null)"), true},
      {"avatar empty", with_viewer(R"("id": "1", "nick": "a", "avatar": "")"), true},
      {"avatar as a number", with_viewer(R"("id": "1", "nick": "a", "avatar": 1)"), false},
      {"a viewer without id", with_viewer(R"("nick": "a")"), false},
      {"a nick given twice", with_viewer(R"("id": "1", "nick": "a", "nick": "b")"), false},
      {"an unknown member of a viewer", with_viewer(R"("id": "1", "nick": "a", "x": 1)"), false},
      {"a viewer as a list", R"({"viewers": {"1": {"viewer": ["1", "a", null], "points": 1}}})", false},
      {"the list form", R"([{"1": [["1", "a", null], 4]}])", false},
      {"points at the largest", entry(R"("points": 18446744073709551615)"), true},
      {"points beyond the largest", entry(R"("points": 18446744073709551616)"), false},
      {"points negative", entry(R"("points": -1)"), false},
      {"points with a fraction", entry(R"("points": 1.5)"), false},
      {"points as null", entry(R"("points": null)"), false},
      {"points missing", R"({"viewers": {"1": {"viewer": {"id": "1", "nick": "a"}}}})", false},
      {"points given twice", entry(R"("points": 1, "points": 2)"), false},
      {"an entry given twice", R"({"viewers": {"1": {"viewer": {"id": "1", "nick": "a"}, "points": 1},
                                     "1": {"viewer": {"id": "1", "nick": "b"}, "points": 2}}})",
       false},
      {"viewers given twice", R"({"viewers": {}, "viewers": {}})", false},
      {"viewers null", R"({"viewers": null})", false},
      {"an unknown member at the top", R"({"viewers": {}, "extra": true})", false},
      {"the live's account in a day file", R"({"viewers": {}, "owner": "alice"})", false},
      {"the live's account null", R"({"viewers": {}, "owner": null, "last_activity_ms": null})", true, true},
      {"the live's account as a number", R"({"viewers": {}, "owner": 1})", false, true},
      {"the last activity negative", R"({"viewers": {}, "last_activity_ms": -1})", false, true},
      {"a trailing comma", R"({"viewers": {},})", false},
      {"something after the board", R"({"viewers": {}}x)", false},
      {"a nick that is no UTF-8",
       "{\"viewers\": {\"1\": {\"viewer\": {\"id\": \"1\", \"nick\": \"\xFF\"}, \"points\": 1}}}", false},
      {"a text cut short", R"({"viewers": {"1": {"viewer": {"id": "1")", false},
      {"a board nested too deep", R"({"viewers": {"1": {"viewer": {"id": "1", "nick": {"a": {}}}, "points": 1}}})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.live) {
      const auto quick = read_zeza_file_in_one_pass(c.text);
      const auto long_way = parse_zeza_file_through_document(c.text);
      EXPECT_EQ(quick.has_value(), c.quick);
      if (quick) {
        ASSERT_TRUE(long_way) << long_way.error();
        EXPECT_EQ(quick->board, long_way->board);
        EXPECT_EQ(quick->owner, long_way->owner);
        EXPECT_EQ(quick->last_activity_ms, long_way->last_activity_ms);
      }
      const auto read = parse_zeza_file(c.text);
      ASSERT_EQ(read.has_value(), long_way.has_value());
      if (read) {
        EXPECT_EQ(zeza_file_text(*read), zeza_file_text(*long_way));
      } else {
        EXPECT_EQ(read.error(), long_way.error());
      }
    } else {
      const auto quick = read_board_in_one_pass(c.text);
      const auto long_way = parse_board_through_document(c.text);
      EXPECT_EQ(quick.has_value(), c.quick);
      if (quick) {
        ASSERT_TRUE(long_way) << long_way.error();
        EXPECT_EQ(*quick, *long_way);
        EXPECT_EQ(board_pretty_text(*quick), board_pretty_text(*long_way));
      }
      EXPECT_EQ(parse_board(c.text), long_way);
    }
  }
}

TEST(PointsHandles, OnePassReadingGivesTheLongWaysHandlesOrLeavesTheText) {
  HandlesFile written;
  written.handles.assign("lea", "1");
  written.handles.assign("zoé \"z\"", "22");
  written.handles.assign("bob", "");
  HandlesFile imported = parse_handles_file(handles_file_text(written)).value();
  imported.imports.push_back(ImportRecord{"abc", 5, "points.csv", 2, 9});
  const auto many = [](int count, int again_at) {
    std::string text = R"({"handles": {)";
    for (int i = 0; i < count; ++i) text += fmt::format(R"({}"h{}": "{}")", i ? ", " : "", i == again_at ? 3 : i, i);
    return text + R"(}, "imports": []})";
  };
  struct Case {
    std::string name;
    std::string text;
    bool quick;
  };
  const std::vector<Case> cases{
      {"the file as written", handles_file_text(written), true},
      {"an empty file as written", handles_file_text(HandlesFile{}), true},
      {"an empty object", "{}", true},
      {"imports first", R"({"imports": [], "handles": {"a": "1"}})", true},
      {"100 handles", many(100, -1), true},
      {"a handle given again 67 later", many(100, 70), false},
      {"a file with an import", handles_file_text(imported), false},
      {"imports as an object", R"({"handles": {}, "imports": {}})", false},
      {"imports holding a list", R"({"handles": {}, "imports": [[]]})", false},
      {"imports given twice", R"({"handles": {}, "imports": [], "imports": []})", false},
      {"handles null", R"({"handles": null})", false},
      {"handles as a list", R"({"handles": []})", false},
      {"an id as a number", R"({"handles": {"a": 1}})", false},
      {"an id null", R"({"handles": {"a": null}})", false},
      {"an id as an object", R"({"handles": {"a": {}}})", false},
      {"an unknown member", R"({"handles": {}, "x": 1})", false},
      {"the list form", R"([{"a": "1"}, []])", false},
      {"something after the file", R"({"handles": {}} {})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto quick = read_handles_file_in_one_pass(c.text);
    const auto long_way = parse_handles_file_through_document(c.text);
    EXPECT_EQ(quick.has_value(), c.quick);
    if (quick) {
      ASSERT_TRUE(long_way) << long_way.error();
      EXPECT_EQ(quick->handles, long_way->handles);
      EXPECT_EQ(quick->imports, long_way->imports);
    }
    const auto read = parse_handles_file(c.text);
    ASSERT_EQ(read.has_value(), long_way.has_value());
    if (read) {
      EXPECT_EQ(handles_file_text(*read), handles_file_text(*long_way));
    } else {
      EXPECT_EQ(read.error(), long_way.error());
    }
  }
}

// The board files are laid out by hand for speed: byte for byte what the general pretty and
// compact writers give the same document, escapes included, and they read back the same.
TEST(PointsBoards, FileTextsAreTheGeneralWritersForms) {
  PointsBoard board;
  board_add(board, viewer("1", "Léa \"la\" \\ \x01", kAvatar), 7);
  board_add(board, viewer("22", "bob"), UINT64_MAX);
  board_add(board, viewer("333", "tab\there", "a\nb"), 1);
  board.set("k", PointsEntry{viewer("other id", ""), 0});
  for (const PointsBoard& b : {PointsBoard{}, board}) {
    boost::json::object viewers;
    BoardCopy(b).for_each([&](std::string_view key, std::string_view id, std::string_view nick,
                              const std::string_view* avatar, std::uint64_t points) {
      boost::json::object record;
      record["id"] = id;
      record["nick"] = nick;
      record["avatar"] = avatar ? boost::json::value(*avatar) : boost::json::value(nullptr);
      viewers[key] = boost::json::object{{"viewer", record}, {"points", points}};
    });
    const json::Json document = boost::json::object{{"viewers", viewers}};
    EXPECT_EQ(board_pretty_text(b), json::to_pretty(document));
    EXPECT_EQ(board_compact_text(b), json::to_compact(document));
    EXPECT_EQ(parse_board(board_pretty_text(b)), b);
    json::Json zeza = document;
    zeza.as_object()["owner"] = "lea\"";
    zeza.as_object()["last_activity_ms"] = std::uint64_t{1'773'230'400'000};
    EXPECT_EQ(zeza_file_text(ZezaFile{b, "lea\"", 1'773'230'400'000}), json::to_pretty(zeza));
  }
}

TEST(PointsStoreFiles, EmptyFolderOpensEmptyWithTheWeekInMemory) {
  StoreFixture f;
  auto opened = f.open();
  EXPECT_TRUE(opened.notices.empty());
  opened.store->with_data([](const StoreData& d) {
    EXPECT_EQ(d.days.size(), 7u);
    EXPECT_TRUE(d.days.contains("2026-03-09"));
    EXPECT_TRUE(d.days.contains("2026-03-15"));
  });
  ASSERT_TRUE(points_store_save(*opened.store, true));
  EXPECT_FALSE(fs::exists(f.folder));  // nothing changed, nothing written
}

// Each damaged file is set aside, its ".bak" taken back with a notice and written back at the
// next save, so that the next start finds it in place.
TEST(PointsStoreFiles, DamagedFilesTakeTheirBackupAndWriteItBack) {
  StoreFixture f;
  const fs::path today = internal::day_file(f.folder, "2026-03-11");
  for (const fs::path& path : {f.folder / "zeza.json", f.folder / "toujours.json", today}) {
    write_file(path, "{broken");
    write_file(jsonfile::json_backup_path(path), day_text(viewer("7", "lea", kAvatar), 42));
  }
  auto opened = f.open();
  ASSERT_EQ(opened.notices.size(), 3u);
  EXPECT_EQ(opened.notices[0],
            "Points : le fichier points/zeza.json était illisible : sa version précédente a été reprise (le fichier "
            "abîmé est mis de côté).");
  EXPECT_EQ(opened.store->live_value("7"), 42u);
  EXPECT_EQ(opened.store->all_time_value("7"), 42u);
  EXPECT_EQ(opened.store->day_value(kWednesday, "7"), 42u);
  ASSERT_TRUE(points_store_save(*opened.store, false));
  for (const fs::path& path : {f.folder / "zeza.json", f.folder / "toujours.json", today}) {
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_NE(read_file(path).find("\"lea\""), std::string::npos) << path;
  }
  // The all-time board keeps no avatar.
  EXPECT_NE(read_file(f.folder / "toujours.json").find("\"avatar\":null"), std::string::npos);

  // A damaged file without a usable backup: an empty board and the set-aside notice.
  StoreFixture g;
  write_file(g.folder / "toujours.json", "[1");
  auto second = g.open();
  ASSERT_EQ(second.notices.size(), 1u);
  EXPECT_TRUE(second.notices[0].starts_with(
      "Points : le fichier points/toujours.json était illisible : il a été mis de côté ("))
      << second.notices[0];
}

TEST(PointsStoreFiles, OldDayFilesArePrunedAtOpening) {
  StoreFixture f;
  const auto day_before = [](int days) {
    return std::chrono::year_month_day{std::chrono::sys_days{kWednesday} - std::chrono::days{days}};
  };
  const fs::path kept = internal::day_file(f.folder, day_key(day_before(35)));
  const fs::path gone = internal::day_file(f.folder, day_key(day_before(36)));
  const fs::path other = f.folder / "days" / "2026-13-01.json";
  for (const fs::path& path : {kept, gone, other}) write_file(path, "{}");
  (void)f.open();
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(other));
}

TEST(PointsStoreFiles, AllTimeWritesAtMostEveryTenSecondsUnlessForced) {
  StoreFixture f;
  auto store = f.store();
  award_points(*store, viewer("1", "a"), 1);
  ASSERT_TRUE(points_store_save(*store, false));
  const std::string first = read_file(f.folder / "toujours.json");
  f.clock->advance(4'000);
  award_points(*store, viewer("1", "a"), 1);
  ASSERT_TRUE(points_store_save(*store, false));
  EXPECT_EQ(read_file(f.folder / "toujours.json"), first);
  EXPECT_NE(read_file(f.folder / "zeza.json").find("\"points\": 2"), std::string::npos);
  f.clock->advance(1'000);
  ASSERT_TRUE(points_store_save(*store, true));
  EXPECT_NE(read_file(f.folder / "toujours.json").find("\"points\":2"), std::string::npos);
}

// A folder where the temporary file goes makes every write of that file fail (even as root):
// the save reports it, keeps the data in memory and tries again at the next save at once.
TEST(PointsStoreFiles, AFailedWriteIsRetriedAtTheNextSave) {
  StoreFixture f;
  auto store = f.store();
  award_points(*store, viewer("1", "a"), 3);
  fs::create_directories(f.folder / "toujours.json.tmp");
  auto failed = points_store_save(*store, false);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("toujours.json : ")) << failed.error();
  EXPECT_TRUE(fs::exists(f.folder / "zeza.json"));
  fs::remove(f.folder / "toujours.json.tmp");
  f.clock->advance(1'000);
  ASSERT_TRUE(points_store_save(*store, false));
  EXPECT_NE(read_file(f.folder / "toujours.json").find("\"points\":3"), std::string::npos);
}

// The saver sleeps once it hears the store has nothing to write; the first change after that
// wakes it, once. The all-time board put off by its ten seconds keeps it coming.
TEST(PointsStoreFiles, TheFirstChangeAfterTheSaverHeardNothingWakesItOnce) {
  StoreFixture f;
  auto store = f.store();
  int wakes = 0;
  store->saver_wake.hook.set([&] { ++wakes; });
  EXPECT_FALSE(points_store_pending(*store));
  award_points(*store, viewer("1", "a"), 1);
  award_points(*store, viewer("2", "b"), 1);
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(points_store_pending(*store));
  award_points(*store, viewer("1", "a"), 1);
  EXPECT_EQ(wakes, 1) << "the saver heard yes: it comes anyway";
  ASSERT_TRUE(points_store_save(*store, false));
  EXPECT_FALSE(points_store_pending(*store));

  f.clock->advance(4'000);
  award_points(*store, viewer("1", "a"), 1);
  EXPECT_EQ(wakes, 2);
  ASSERT_TRUE(points_store_save(*store, false));
  EXPECT_TRUE(points_store_pending(*store)) << "the all-time board waits for its ten seconds";
  f.clock->advance(6'000);
  ASSERT_TRUE(points_store_save(*store, false));
  EXPECT_FALSE(points_store_pending(*store));

  record_handle(*store, "@lea", "1");
  EXPECT_EQ(wakes, 3) << "a handle is a change too";
  EXPECT_TRUE(points_store_pending(*store));
}

TEST(PointsStoreFiles, AllTimeCapDropsTheLowestRankedAtWrite) {
  StoreFixture f;
  auto store = f.store();
  store->all_time_cap = 3;
  for (int i = 1; i <= 4; ++i) award_points(*store, viewer(std::to_string(i), "v"), static_cast<std::uint64_t>(10 * i));
  ASSERT_TRUE(points_store_save(*store, true));
  EXPECT_EQ(store->all_time_value("1"), 0u);
  EXPECT_EQ(store->all_time_value("2"), 20u);
  EXPECT_EQ(read_file(f.folder / "toujours.json").find("\"1\""), std::string::npos);
  // The live and day boards keep everyone.
  EXPECT_EQ(store->live_value("1"), 10u);
}

TEST(PointsStoreFiles, SavesDropDaysOutsideTheseTwoWeeks) {
  StoreFixture f;
  auto store = f.store();
  const std::array<std::chrono::year_month_day, 2> days{
      std::chrono::year_month_day{std::chrono::sys_days{kWednesday} - std::chrono::days{21}},
      std::chrono::year_month_day{std::chrono::sys_days{kWednesday} - std::chrono::days{7}}};
  load_day_boards(*store, days);
  ASSERT_TRUE(points_store_save(*store, false));
  store->with_data([&](const StoreData& d) {
    EXPECT_FALSE(d.days.contains(day_key(days[0])));
    EXPECT_TRUE(d.days.contains(day_key(days[1])));
  });
}

// The live board carries over only at the first connection after a start, for the same account
// active less than 10 minutes before.
TEST(PointsStoreLive, CarryOverOncePerRun) {
  struct Case {
    const char* name;
    std::uint64_t minutes_since;
    const char* account;
    bool kept;
  };
  for (const Case& c : {Case{"same account 9 min later", 9, "@Lea_Live ", true},
                        Case{"10 min later", 10, "lea_live", false}, Case{"another account", 1, "bob", false}}) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    {
      auto store = f.store();
      begin_zeza(*store, "lea_live");
      award_points(*store, viewer("1", "a"), 5);
      ASSERT_TRUE(points_store_save(*store, true));
    }
    f.clock->advance(c.minutes_since * 60'000);
    auto store = f.store();
    begin_zeza(*store, c.account);
    EXPECT_EQ(store->live_value("1"), c.kept ? 5u : 0u);
    award_points(*store, viewer("1", "a"), 1);
    begin_zeza(*store, c.account);  // a second connection of the run starts anew
    EXPECT_EQ(store->live_value("1"), 0u);
  }
}

// A card's rank is worked out from rows copied out of the lock and reused while nothing changes:
// every change of the boards, a reset and a new week show at once; ties go by nick, then id.
TEST(PointsStoreViews, CardRanksFollowAwardsResetsAndWeeks) {
  using overlay_live::PointsPeriod;
  StoreFixture f;
  auto store = f.store();
  const auto monday = std::chrono::year_month_day{std::chrono::sys_days{kWednesday} - std::chrono::days{2}};
  f.clock->set(unix_ms(monday));
  award_points(*store, viewer("1", "Monday nick"), 3);
  award_points(*store, viewer("2", "bob"), 5);
  f.clock->set(unix_ms(kWednesday));
  award_points(*store, viewer("1", "Éloïse"), 4);
  award_points(*store, viewer("3", "Zoé"), 7);  // "Z" sorts before "É" as bytes
  struct Case {
    PointsPeriod period;
    std::string id;
    std::optional<std::uint32_t> rank;
  };
  const auto check = [&](const char* when, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      EXPECT_EQ(store->period_rank(c.period, c.id), c.rank)
          << when << ", viewer " << c.id << ", period " << static_cast<int>(c.period);
    }
    // The same places as the ranked list of each board.
    for (const BoardPeriod period : {BoardPeriod::semaine, BoardPeriod::jour, BoardPeriod::toujours}) {
      for (const BoardRow& row : board_rows(*store, period, kNoLimit)) {
        const auto card = period == BoardPeriod::semaine ? PointsPeriod::semaine
                          : period == BoardPeriod::jour  ? PointsPeriod::jour
                                                         : PointsPeriod::toujours;
        EXPECT_EQ(store->period_rank(card, row.viewer.id), row.rank) << when << ", " << row.viewer.nick;
      }
    }
  };
  check("the week merged, a tie at 7", {{PointsPeriod::semaine, "3", 1},
                                        {PointsPeriod::semaine, "1", 2},
                                        {PointsPeriod::semaine, "2", 3},
                                        {PointsPeriod::semaine, "9", std::nullopt},
                                        {PointsPeriod::jour, "3", 1},
                                        {PointsPeriod::jour, "1", 2},
                                        {PointsPeriod::jour, "2", std::nullopt},
                                        {PointsPeriod::toujours, "3", 1},
                                        {PointsPeriod::toujours, "1", 2},
                                        {PointsPeriod::zeza, "1", 2}});
  award_points(*store, viewer("2", "bob"), 10);
  check("after an award", {{PointsPeriod::semaine, "2", 1},
                           {PointsPeriod::semaine, "3", 2},
                           {PointsPeriod::jour, "2", 1},
                           {PointsPeriod::toujours, "2", 1}});
  reset_period_board(*store, BoardPeriod::jour);
  check("after today's reset", {{PointsPeriod::semaine, "2", 1},
                                {PointsPeriod::semaine, "1", 2},
                                {PointsPeriod::semaine, "3", std::nullopt},
                                {PointsPeriod::jour, "2", std::nullopt},
                                {PointsPeriod::toujours, "2", 1}});
  f.clock->set(unix_ms(std::chrono::year_month_day{std::chrono::sys_days{monday} + std::chrono::days{7}}));
  check("the next week", {{PointsPeriod::semaine, "2", std::nullopt},
                          {PointsPeriod::jour, "1", std::nullopt},
                          {PointsPeriod::toujours, "2", 1},
                          {PointsPeriod::toujours, "3", 2},
                          {PointsPeriod::toujours, "1", 3}});
}

// Mended: a card's rank walked its board under the store's lock (18–29 ms for 100,000 viewers,
// the awards waiting meanwhile). The ranks come from an index that the awards keep in step; after
// any sequence of awards (ties in points and nicks), edits, resets, saves that cap the all-time
// board, new days, a new week and a new start, a card gives the viewer's place in the ranked
// list of its board, and no place to a viewer off it.
TEST(PointsStoreViews, CardRanksAreThePlacesOfTheRankedListsAfterAnySequenceOfChanges) {
  using overlay_live::PointsPeriod;
  const std::array<std::pair<BoardPeriod, PointsPeriod>, 4> periods{{{BoardPeriod::zeza, PointsPeriod::zeza},
                                                                     {BoardPeriod::jour, PointsPeriod::jour},
                                                                     {BoardPeriod::semaine, PointsPeriod::semaine},
                                                                     {BoardPeriod::toujours, PointsPeriod::toujours}}};
  const std::array<std::string, 4> nicks{"a", "b", "Zoé", "Éa"};
  StoreFixture f;
  auto store = f.store();
  store->all_time_cap = 12;
  std::mt19937 random(5);
  const auto check = [&](std::size_t step) {
    for (const auto& [period, card] : periods) {
      std::set<std::string> ranked;
      for (const BoardRow& row : board_rows(*store, period, kNoLimit)) {
        EXPECT_EQ(store->period_rank(card, row.viewer.id), row.rank)
            << "step " << step << ", period " << static_cast<int>(card) << ", viewer " << row.viewer.id;
        ranked.insert(row.viewer.id);
      }
      for (int i = 0; i < 20; ++i) {
        if (!ranked.contains(std::to_string(i))) {
          EXPECT_EQ(store->period_rank(card, std::to_string(i)), std::nullopt) << "step " << step << ", viewer " << i;
        }
      }
    }
  };
  // a: awards, e: an edit of a board outside the awards, r: a reset, s: a forced save (the cap),
  // d: the next day, w: a week later, o: a new start.
  const std::string steps = "aaaeaasaraadaasawaaseaoaadrsa";
  for (std::size_t step = 0; step < steps.size(); ++step) {
    switch (steps[step]) {
      case 'a':
        for (int i = 0; i < 6; ++i) {
          const std::string id = std::to_string(random() % 20);
          award_points(*store, viewer(id, nicks[random() % nicks.size()]), 1 + random() % 3);
        }
        break;
      case 'e':
        store->with_data([&](StoreData& d) {
          set_viewer_points(d.live, viewer(std::to_string(random() % 20), "édité"), random() % 4);
          d.live_dirty = true;
        });
        break;
      case 'r': reset_period_board(*store, step % 2 == 0 ? BoardPeriod::zeza : BoardPeriod::jour); break;
      case 's': ASSERT_TRUE(points_store_save(*store, true)); break;
      case 'd': f.clock->advance(24 * 3'600'000); break;
      case 'w': f.clock->advance(7 * 24 * 3'600'000); break;
      case 'o':
        ASSERT_TRUE(points_store_save(*store, true));
        store.reset();
        store = f.store();
        store->all_time_cap = 12;
        break;
    }
    check(step);
  }
}

TEST(PointsStoreViews, WeekMergeSearchAndPeriodTotals) {
  StoreFixture f;
  auto store = f.store();
  f.clock->set(unix_ms(std::chrono::year_month_day{std::chrono::sys_days{kWednesday} - std::chrono::days{2}}));
  award_points(*store, viewer("1", "Monday nick"), 3);
  f.clock->set(unix_ms(kWednesday));
  award_points(*store, viewer("1", "Éloïse"), 4);
  for (int i = 2; i <= 60; ++i) award_points(*store, viewer(std::to_string(i), "v" + std::to_string(i)), 100);
  const auto week = board_rows(*store, BoardPeriod::semaine, kNoLimit);
  ASSERT_EQ(week.size(), 60u);
  EXPECT_EQ(week.back().viewer.nick, "Éloïse");
  EXPECT_EQ(week.back().points, 7u);
  const auto found = search_board_rows(*store, BoardPeriod::semaine, "  ELO ", 10);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rank, 60u);
  EXPECT_EQ(search_board_rows(*store, BoardPeriod::semaine, "1", 10).size(), 10u);
  const auto matches = search_board_rows(*store, BoardPeriod::semaine, "1", 100);
  EXPECT_EQ(matches.size(), 14u);  // nicks only, not id "1"
  // Among equal points each match keeps its place on the whole board.
  for (const BoardRow& row : matches) EXPECT_EQ(week[row.rank - 1], row) << row.viewer.nick;
  // A card's rank is the viewer's place in that same list, ties by nick; none without a row.
  using overlay_live::PointsPeriod;
  for (const BoardRow& row : {week[0], week[17], week.back()}) {
    EXPECT_EQ(store->period_rank(PointsPeriod::semaine, row.viewer.id), row.rank) << row.viewer.nick;
  }
  EXPECT_EQ(store->period_rank(PointsPeriod::jour, "1"), 60u);
  EXPECT_EQ(store->period_rank(PointsPeriod::zeza, "61"), std::nullopt);
  EXPECT_EQ(search_board_rows(*store, BoardPeriod::jour, "   ", 5), board_rows(*store, BoardPeriod::jour, 5));
  EXPECT_EQ(period_total(*store, BoardPeriod::jour), 4u + 59u * 100u);
  EXPECT_EQ(period_total(*store, BoardPeriod::semaine), 7u + 59u * 100u);
  reset_period_board(*store, BoardPeriod::jour);
  EXPECT_EQ(period_total(*store, BoardPeriod::semaine), 3u);
  EXPECT_EQ(period_total(*store, BoardPeriod::toujours), 7u + 59u * 100u);
}

TEST(PointsStoreViews, AvatarsComeFromTheLatestDayOfTheWeek) {
  StoreFixture f;
  auto store = f.store();
  const auto at = [&](int offset) {
    f.clock->set(unix_ms(std::chrono::year_month_day{std::chrono::sys_days{kWednesday} + std::chrono::days{offset}}));
  };
  at(-1);  // Tuesday
  award_points(*store, viewer("1", "a", "https://p16-webcast.tiktokcdn.com/tuesday.png"), 1);
  at(3);  // Saturday
  award_points(*store, viewer("1", "a", "https://p16-webcast.tiktokcdn.com/saturday.png"), 1);
  award_points(*store, viewer("2", "b", "https://evil.example/x.png"), 1);
  reset_period_board(*store, BoardPeriod::zeza);
  const auto rows = fill_row_avatars(*store, board_rows(*store, BoardPeriod::toujours, 10));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].viewer.avatar, "https://p16-webcast.tiktokcdn.com/saturday.png");
  EXPECT_EQ(rows[1].viewer.avatar, std::nullopt);
}

TEST(PointsStoreHandles, RecordsOnlyValidIdsAndHandles) {
  StoreFixture f;
  auto store = f.store();
  for (const char* id : {"000", "12a4", "1234567890123456789012345"}) record_handle(*store, "lea", id);
  record_handle(*store, "@@lea", "123");
  store->with_data([](const StoreData& d) { EXPECT_TRUE(d.handles.empty()); });
  record_handle(*store, " @Lea ", "123");
  ASSERT_TRUE(points_store_save(*store, true));
  EXPECT_EQ(read_file(f.folder / "handles.json"), R"({"handles":{"lea":"123"},"imports":[]})");
  record_handle(*store, "lea", "123");
  store->with_data([](const StoreData& d) { EXPECT_FALSE(d.handles_dirty); });
}

// Above the bound, a save drops the handles of viewers who are no longer on the all-time board,
// and those alone, from the table and from the file read back.
TEST(PointsStoreHandles, ASaveAboveTheBoundDropsTheHandlesOfViewersOffTheAllTimeBoard) {
  StoreFixture f;
  auto store = f.store();
  award_points(*store, viewer("7", "sept"), 1);
  award_points(*store, viewer("8", "huit"), 1);
  store->with_data([](StoreData& d) {
    for (std::size_t i = 0; i <= kHandlesPruneAbove; ++i) d.handles.assign("h" + std::to_string(i), "9");
    d.handles.assign("sept", "7");
    d.handles.assign("septieme", "7");
    d.handles.assign("huit", "8");
    d.handles_dirty = true;
  });
  ASSERT_TRUE(points_store_save(*store, true));
  const auto kept = [](const HandleTable& handles) {
    EXPECT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles.find("sept"), "7");
    EXPECT_EQ(handles.find("septieme"), "7");
    EXPECT_EQ(handles.find("huit"), "8");
    EXPECT_FALSE(handles.contains("h0"));
  };
  store->with_data([&](const StoreData& d) { kept(d.handles); });
  auto again = f.store();
  again->with_data([&](const StoreData& d) { kept(d.handles); });
}

}  // namespace

namespace store_contract_test {

// One file of a points-like store (points or taps) under the store-file contract, the store
// opened on its folder; a change is an award, saved at once.
template <const char* kFolder, const char* kFile>
struct PointsStoreFile {
  struct Store {
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<PointsStore> store;
  };
  static fs::path file_name() { return fs::path(kFolder) / kFile; }
  static std::string sample_text() {
    if (std::string_view(kFile) == "handles.json") return R"({"handles": {"lea": "7"}, "imports": []})";
    return R"({"viewers": {"7": {"viewer": {"id": "7", "nick": "lea", "avatar": null}, "points": 42}}})";
  }
  static Store load(const fs::path& folder) {
    auto clock = std::make_shared<ManualClock>(testing::unix_ms(testing::kWednesday));
    return {clock, open_points_store(folder / kFolder, clock, clock).store};
  }
  static bool holds_sample(const Store& s) {
    if (std::string_view(kFile) == "handles.json") {
      return s.store->with_data([](const StoreData& d) { return d.handles.size() == 1 && d.handles.at("lea") == "7"; });
    }
    return (std::string_view(kFile) == "zeza.json" ? s.store->live_value("7") : s.store->all_time_value("7")) == 42;
  }
  static bool holds_defaults(const Store& s) {
    return s.store->with_data(
        [](const StoreData& d) { return d.handles.empty() && d.live.empty() && d.all_time.empty(); });
  }
  static void change_and_save(Store& s) {
    award_points(*s.store, testing::viewer("9", "neuf"), 5);
    record_handle(*s.store, "neuf", "9");
    (void)points_store_save(*s.store, true);
  }
};

inline constexpr char kPoints[] = "points";
inline constexpr char kTaps[] = "taps";
inline constexpr char kAllTime[] = "toujours.json";
inline constexpr char kLive[] = "zeza.json";
inline constexpr char kHandles[] = "handles.json";
using PointsAllTimeFile = PointsStoreFile<kPoints, kAllTime>;
using PointsHandlesFile = PointsStoreFile<kPoints, kHandles>;
using TapsLiveFile = PointsStoreFile<kTaps, kLive>;

}  // namespace store_contract_test
}  // namespace trovalen::points

TROVALEN_STORE_FILE_CONTRACT(PointsAllTime, trovalen::points::store_contract_test::PointsAllTimeFile);
TROVALEN_STORE_FILE_CONTRACT(PointsHandles, trovalen::points::store_contract_test::PointsHandlesFile);
TROVALEN_STORE_FILE_CONTRACT(TapsLive, trovalen::points::store_contract_test::TapsLiveFile);
