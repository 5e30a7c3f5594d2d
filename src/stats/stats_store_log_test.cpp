// The statistics store with its change logs: a big board's saves append the changed likers and
// donors beside its file, a start reads them back, and whatever a crash stops (between two
// saves, or inside a whole save) the next start finds what the last save held.
#include "base/change_log.h"
#include "base/clock.h"
#include "base/days.h"
#include "base/files.h"
#include "fakes/zeza_test_data.h"
#include "stats/board.h"
#include "stats/stats_store.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace trovalen::stats::stats_store_log_test {
namespace {

namespace fs = std::filesystem;
using K = ZezaEventKind;
using trovalen::testing::read_file;

constexpr std::uint64_t kTuesdayNoon = 1741086000000;  // Paris
constexpr std::uint64_t kHour = 3'600'000;

// Every save of these stores appends, whatever the size of the files.
constexpr change_log::FoldPolicy kAlwaysLog{
    .log_above_bytes = 0, .fold_divisor = 1'000'000, .fold_every_ms = 1'000'000'000};

// What the statistics' files and logs give a start: the live board with its account and last
// activity, and each day's board.
struct Held {
  ZezaFile zeza;
  std::map<std::string, Board> days;
  friend bool operator==(const Held& a, const Held& b) {
    return a.zeza.board == b.zeza.board && a.zeza.owner == b.zeza.owner &&
           a.zeza.last_activity_ms == b.zeza.last_activity_ms && a.days == b.days;
  }
};

struct StatsLogFixture : trovalen::testing::DataFolderFixture {
  StatsLogFixture() : DataFolderFixture(kTuesdayNoon, *LocalZone::named("Europe/Paris")) {}
  std::shared_ptr<StatsStore> store = open();
  std::mt19937 random{5};

  std::shared_ptr<StatsStore> open(const fs::path& folder, change_log::FoldPolicy policy = kAlwaysLog) {
    return StatsStore::load(folder, clock, clock, {}, policy).store;
  }
  std::shared_ptr<StatsStore> open() { return open(dir.path()); }

  // What a start reads from the data folder: a copy of its statistics started, its logs folded by
  // a whole save, and the files read.
  Held held_on_disk() {
    const fs::path copy = dir / "copy";
    fs::remove_all(copy);
    fs::create_directories(copy);
    if (fs::exists(dir / "stats")) fs::copy(dir / "stats", copy / "stats", fs::copy_options::recursive);
    {
      auto started = open(copy);
      EXPECT_TRUE(started->save_zeza_stats(true));
    }
    Held held;
    if (fs::exists(copy / "stats" / "zeza.json")) held.zeza = *parse_zeza_file(read_file(copy / "stats" / "zeza.json"));
    if (fs::exists(copy / "stats" / "days")) {
      for (const auto& entry : fs::directory_iterator(copy / "stats" / "days")) {
        if (entry.path().extension() != ".json") continue;
        held.days.emplace(entry.path().stem().string(), *parse_board(read_file(entry.path())));
      }
    }
    fs::remove_all(copy);
    return held;
  }

  ZezaEvent event() {
    const std::string id = std::to_string(random() % 40);
    ZezaEvent e = random() % 3 == 0
                      ? trovalen::testing::viewer_event(
                            id, "n" + id,
                            trovalen::testing::gift(1 + random() % 4, random() % 6 * 10, false, true, 1 + random() % 3),
                            static_cast<std::int64_t>(random() % 1000))
                      : trovalen::testing::viewer_event(id, (random() % 5 == 0 ? "É" : "n") + id,
                                                        K::Like{static_cast<std::uint32_t>(random() % 9), 0}, 1);
    if (random() % 2 == 0) e.user->avatar = "https://p16.tiktokcdn.com/" + std::to_string(random() % 3) + ".jpg";
    return e;
  }
};

// Sequences of the store's life: events (e), a new live (b), resets of the live board (z) and of
// the week's days (w), an hour later (h) and the next day (d), unforced saves (s), whole saves
// (f), a crash after a save then a start (k), and whole saves stopped by a crash after their
// first, second or third step (1, 2, 3: stopped before the file changed, the save never happened).
// After each crash the start reads back exactly what the last save held; and what the files and
// logs give is what the store holds in memory.
TEST_F(StatsLogFixture, EverySequenceOfSavesCrashesAndStartsReadsBackTheLastSave) {
  const std::vector<std::string> sequences = {
      "eeesk",        "eesesk",   "eesbesk",   "eesfeesk",    "eees1k",     "eees2k",
      "eees3k",       "eeszesk",  "eeswesk",   "eeshesdesk",  "eesdeesk",   "ees1ees2ees3k",
      "eeskseeskfek", "ebezsesk", "eeeewsesk", "esesesesesk", "eeeefseesk", "eesbbesdek",
  };
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence);
    fs::remove_all(dir / "stats");
    clock->set(kTuesdayNoon);
    store = open();
    store->begin_zeza_board("alice");
    Held saved = held_on_disk();
    for (char op : sequence) {
      switch (op) {
        case 'e':
          for (int i = 0; i < 20; ++i) {
            store->record_zeza_stats(event());
            clock->advance(1'000);
          }
          break;
        case 'b': store->begin_zeza_board(random() % 2 == 0 ? "alice" : "bob"); break;
        case 'z': store->reset_zeza_board(); break;
        case 'w': store->reset_days(week_dates(store->today())); break;
        case 'h': clock->advance(kHour); break;
        case 'd': clock->advance(24 * kHour); break;
        case 's':
        case 'f':
          ASSERT_TRUE(store->save_zeza_stats(op == 'f'));
          saved = held_on_disk();
          // The files and logs give what the store holds.
          EXPECT_EQ(saved.zeza.board, store->build_period_board(BoardPeriod::zeza));
          EXPECT_EQ(std::pair(saved.zeza.owner, saved.zeza.last_activity_ms), store->live_facts_for_testing());
          EXPECT_EQ(saved.days[day_key(store->today())], store->build_period_board(BoardPeriod::jour));
          break;
        case '1':
        case '2':
        case '3': {
          const auto stop = static_cast<change_log::FoldStep>(op - '1');
          change_log::ChangeLog::set_fold_hook_for_testing([&](change_log::FoldStep step) { return step != stop; });
          const auto saved_now = store->save_zeza_stats(true);
          change_log::ChangeLog::set_fold_hook_for_testing({});
          ASSERT_TRUE(saved_now);
          const Board live = store->build_period_board(BoardPeriod::zeza);
          store.reset();
          const Held after = held_on_disk();
          // Stopped before the file changed, the save never happened; after, it did.
          if (stop == change_log::FoldStep::marked) {
            EXPECT_TRUE(after == saved) << "a whole save stopped after its first step";
          } else {
            EXPECT_EQ(after.zeza.board, live) << "a whole save stopped after step " << op;
          }
          saved = after;
          store = open();
          break;
        }
        case 'k':
          store.reset();
          EXPECT_TRUE(held_on_disk() == saved);
          store = open();
          EXPECT_EQ(store->build_period_board(BoardPeriod::zeza), saved.zeza.board);
          break;
      }
    }
  }
}

// Mended: every save of a big board rewrote its whole file (a 100,000-liker live board is 50 MB,
// written again every 5 seconds for one like). Now a save appends the changed likers beside the
// file, which stays as it was until a whole save.
TEST_F(StatsLogFixture, BigBoardsAppendTheirChangesInsteadOfRewritingTheirFilesAtEverySave) {
  store = open(dir.path(), {});
  store->begin_zeza_board("alice");
  for (int i = 0; i < 1'000; ++i) {
    store->record_zeza_stats(
        trovalen::testing::viewer_event(std::to_string(5'000 + i), "viewer" + std::to_string(i), K::Like{1, 0}, 1));
  }
  ASSERT_TRUE(store->save_zeza_stats());
  const fs::path live = dir / "stats" / "zeza.json";
  const std::string before = read_file(live);
  ASSERT_GT(before.size(), store->fold_policy.log_above_bytes);
  for (int save = 0; save < 3; ++save) {
    clock->advance(5'000);
    store->record_zeza_stats(trovalen::testing::viewer_event("5500", "viewer500", K::Like{2, 0}, 1));
    ASSERT_TRUE(store->save_zeza_stats());
  }
  EXPECT_EQ(read_file(live), before) << "the big file is not written again";
  EXPECT_LT(fs::file_size(change_log::log_path(live)), 2'000u) << "only the changes are";
  store.reset();
  store = open(dir.path(), {});
  EXPECT_EQ(store->build_period_board(BoardPeriod::zeza).likes.find("5500")->likes, 7u);
  EXPECT_EQ(store->build_period_board(BoardPeriod::jour).likes.find("5500")->likes, 7u);
}

// Mended: each like of a viewer wrote the viewer's id, nick and avatar again into the log (about
// 160 bytes for a count), the log of a busy live outgrew its 50 MB file within minutes and each
// fold wrote the whole file. Now a viewer the log or the file already holds gets its count alone,
// its texts again only when they change; and a log of whole entries, as the previous version
// wrote them, still reads.
TEST_F(StatsLogFixture, ALikeOfALoggedViewerLogsItsCountNotItsTexts) {
  store = open(dir.path(), {});
  store->begin_zeza_board("alice");
  const auto like = [&](int i, const std::string& nick, std::uint32_t count) {
    auto event = trovalen::testing::viewer_event(std::to_string(5'000 + i), nick, K::Like{count, 0}, 1);
    event.user->avatar = "https://p16-sign-va.tiktokcdn.com/avatar/" + std::to_string(i) + ".jpeg";
    store->record_zeza_stats(event);
  };
  for (int i = 0; i < 1'000; ++i) like(i, "viewer" + std::to_string(i), 1);
  ASSERT_TRUE(store->save_zeza_stats());
  const fs::path live = dir / "stats" / "zeza.json";
  const fs::path log = change_log::log_path(live);
  const auto logged = [&] { return fs::exists(log) ? fs::file_size(log) : 0; };
  // Read back from the file: the viewers are the file's.
  store.reset();
  store = open(dir.path(), {});
  const std::uintmax_t start = logged();
  clock->advance(5'000);
  for (int i = 0; i < 100; ++i) like(i, "viewer" + std::to_string(i), 2);
  ASSERT_TRUE(store->save_zeza_stats());
  // Two boards (the live's and the day's), one file each: the live's log took 100 counts.
  EXPECT_LT(logged() - start, 100u * 50u) << "a count takes a few dozen bytes";
  // A nick that changed goes with its texts, and a new viewer too.
  clock->advance(5'000);
  like(7, "renamed", 1);
  like(2'000, "newcomer", 4);
  ASSERT_TRUE(store->save_zeza_stats());
  store.reset();
  {
    // A record of the previous version's form: the whole entry, for a viewer the file holds.
    change_log::ChangeLog old(live);
    const auto replay = old.open(files::file_identity(live), std::nullopt, false);
    ASSERT_TRUE(old.active());
    ASSERT_FALSE(replay.records.empty());
    const std::vector<std::string> records = {
        R"({"l":"5009","e":{"viewer":{"id":"5009","nick":"old form","avatar":"https://a/9.jpg"},"likes":40}})"};
    ASSERT_TRUE(old.append(records));
  }
  store = open(dir.path(), {});
  const Board board = store->build_period_board(BoardPeriod::zeza);
  EXPECT_EQ(board.likes.find("5003")->likes, 3u);
  EXPECT_EQ(board.likes.find("5003")->viewer.nick, "viewer3");
  EXPECT_EQ(board.likes.find("5003")->viewer.avatar, "https://p16-sign-va.tiktokcdn.com/avatar/3.jpeg");
  EXPECT_EQ(board.likes.find("5007")->likes, 4u);
  EXPECT_EQ(board.likes.find("5007")->viewer.nick, "renamed");
  EXPECT_EQ(board.likes.find("7000")->likes, 4u);
  EXPECT_EQ(board.likes.find("7000")->viewer.nick, "newcomer");
  EXPECT_EQ(board.likes.find("5009")->likes, 40u);
  EXPECT_EQ(board.likes.find("5009")->viewer.nick, "old form");
}

// A count for a viewer neither the file nor the log holds is a damaged log: the replay stops there.
TEST(StatsBoardRecords, ACountWithoutItsViewerDoesNotRead) {
  Board board;
  EXPECT_FALSE(apply_board_record(board, R"({"lc":"5","likes":3})"));
  EXPECT_FALSE(apply_board_record(board, R"({"dc":"5","diamonds":3})"));
  ASSERT_TRUE(apply_board_record(
      board,
      R"({"d":"5","e":{"viewer":{"id":"5","nick":"n"},"diamonds":1,"best":{"id":1,"name":"Rose","diamonds":1}}})"));
  ASSERT_TRUE(apply_board_record(board, R"({"dc":"5","diamonds":9,"best":{"id":2,"name":"Lion","diamonds":8}})"));
  const std::optional<Donor> donor = board.donors.find("5");
  ASSERT_TRUE(donor);
  EXPECT_EQ(donor->diamonds, 9u);
  EXPECT_EQ(donor->viewer.nick, "n");
  ASSERT_TRUE(donor->best);
  EXPECT_EQ(donor->best->name, "Lion");
}

}  // namespace
}  // namespace trovalen::stats::stats_store_log_test
