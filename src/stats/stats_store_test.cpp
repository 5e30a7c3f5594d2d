#include "stats/stats_store.h"

#include "base/clock.h"
#include "base/days.h"
#include "base/files.h"
#include "base/store_contract_test.h"
#include "fakes/log_capture.h"
#include "fakes/zeza_test_data.h"

#include <gtest/gtest.h>

#include <random>

namespace trovalen::stats::stats_store_test {
namespace {

namespace fs = std::filesystem;
using K = ZezaEventKind;
using trovalen::testing::read_file;
using trovalen::testing::write_file;

// Paris, Tuesday 2025-03-04 at 12:00 local time.
constexpr std::uint64_t kTuesdayNoon = 1741086000000;
constexpr std::uint64_t kHour = 3'600'000;

LocalZone paris() { return *LocalZone::named("Europe/Paris"); }

ZezaEvent by(const std::string& id, ZezaEventKind kind) {
  return trovalen::testing::viewer_event(id, "n" + id, std::move(kind), 1);
}

K::Gift gift(std::uint32_t count, std::uint32_t diamonds) {
  return trovalen::testing::gift(count, diamonds, false, true, 1);
}

struct StatsFixture : trovalen::testing::DataFolderFixture {
  StatsFixture() : DataFolderFixture(kTuesdayNoon, paris()) {}
  std::vector<std::string> later;

  StatsStore::Loaded load(change_log::FoldPolicy policy = {}) {
    return StatsStore::load(
        dir.path(), clock, clock, [this](std::string notice) { later.push_back(notice); }, policy);
  }
  fs::path day(std::string_view key) const { return dir / "stats" / "days" / (std::string(key) + ".json"); }
  static Board board_of(StatsStore& store, BoardPeriod period) { return store.build_period_board(period); }
};

TEST_F(StatsFixture, EventsGoToTheLiveBoardAndTodaysBoardWhichChangesAtLocalMidnight) {
  auto store = load().store;
  auto changes = store->changed().subscribe();
  const auto before = store->changed().version();
  store->record_zeza_stats(by("1", K::Like{5, 0}));
  EXPECT_EQ(store->changed().version(), before + 1) << "one change, one signal";
  ZezaEvent count = by("1", K::RoomStats{10});
  store->record_zeza_stats(count);
  EXPECT_EQ(store->changed().version(), before + 1) << "a viewer count changes no board";

  clock->set(kTuesdayNoon + 12 * kHour - 1);  // 23:59:59.999
  store->record_zeza_stats(by("2", K::Like{1, 0}));
  clock->advance(2);  // Wednesday 00:00:00.001
  store->record_zeza_stats(by("3", K::Like{2, 0}));
  EXPECT_EQ(board_of(*store, BoardPeriod::jour).likes.size(), 1u) << "Wednesday holds the viewer 3 alone";
  EXPECT_EQ(board_of(*store, BoardPeriod::zeza).likes.size(), 3u);
  EXPECT_EQ(board_of(*store, BoardPeriod::semaine).likes.size(), 3u);

  ASSERT_TRUE(store->save_zeza_stats());
  auto tuesday = parse_board(read_file(day("2025-03-04")));
  ASSERT_TRUE(tuesday);
  EXPECT_EQ(tuesday->likes.size(), 2u);
  auto live = parse_zeza_file(read_file(dir / "stats" / "zeza.json"));
  ASSERT_TRUE(live);
  EXPECT_EQ(live->last_activity_ms, kTuesdayNoon + 12 * kHour + 1) << "the last event, a viewer count or not";
  EXPECT_FALSE(fs::exists(day("2025-03-06"))) << "days of the week without an event get no file";

  // After a restart the week is read back.
  auto again = load().store;
  EXPECT_EQ(board_of(*again, BoardPeriod::semaine).likes.size(), 3u);
  EXPECT_EQ(board_of(*again, BoardPeriod::zeza).likes.size(), 3u);
}

// The saver sleeps once it hears the store has nothing to write; the first change of each kind
// after that wakes it, once.
TEST_F(StatsFixture, TheFirstChangeAfterTheSaverHeardNothingWakesItOnce) {
  auto store = load().store;
  int wakes = 0;
  store->saver_wake.hook.set([&] { ++wakes; });
  EXPECT_FALSE(store->has_pending());
  store->record_zeza_stats(by("1", K::Like{5, 0}));
  store->record_zeza_stats(by("2", K::Like{1, 0}));
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(store->has_pending());
  store->record_zeza_stats(by("3", K::Like{1, 0}));
  EXPECT_EQ(wakes, 1) << "the saver heard yes: it comes anyway";

  const std::array<std::chrono::year_month_day, 1> today{store->today()};
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a viewer count (the last activity)", [&] { store->record_zeza_stats(by("1", K::RoomStats{10})); }},
      {"a new live", [&] { store->begin_zeza_board("lea"); }},
      {"the live board emptied", [&] { store->reset_zeza_board(); }},
      {"a day emptied", [&] { store->reset_days(today); }},
  };
  for (const auto& [name, change] : changes) {
    ASSERT_TRUE(store->save_zeza_stats()) << name;
    EXPECT_FALSE(store->has_pending()) << name;
    const int before = wakes;
    change();
    EXPECT_EQ(wakes, before + 1) << name;
    EXPECT_TRUE(store->has_pending()) << name;
  }
}

TEST_F(StatsFixture, TheLiveBoardCarriesOverOnlyAtTheFirstLiveOfARunForTheSameAccountWithinTenMinutes) {
  {
    auto store = load().store;
    store->begin_zeza_board("Alice");
    store->record_zeza_stats(by("1", K::Like{1, 0}));
    ASSERT_TRUE(store->save_zeza_stats());
  }
  clock->advance(599'999);
  trovalen::testing::LogCapture logs;
  auto store = load().store;
  store->begin_zeza_board(" @alice ");
  EXPECT_EQ(board_of(*store, BoardPeriod::zeza).likes.size(), 1u) << "a restart in the middle of the live";
  EXPECT_EQ(logs.find(spdlog::level::info, "classement Zeza conservé").size(), 1u);
  store->begin_zeza_board("alice");
  EXPECT_TRUE(board_of(*store, BoardPeriod::zeza).likes.empty()) << "a second live of the run starts empty";
  EXPECT_EQ(board_of(*store, BoardPeriod::jour).likes.size(), 1u) << "the day keeps its likes";

  store->record_zeza_stats(by("1", K::Like{1, 0}));
  ASSERT_TRUE(store->save_zeza_stats());
  clock->advance(600'000);
  auto late = load().store;
  late->begin_zeza_board("alice");
  EXPECT_TRUE(board_of(*late, BoardPeriod::zeza).likes.empty()) << "10 minutes later it is a new live";
}

TEST_F(StatsFixture, ResetsEmptyOnePeriodAndTheSaveWritesTheEmptiedDays) {
  auto store = load().store;
  store->record_zeza_stats(by("1", gift(1, 50)));
  store->reset_zeza_board();
  EXPECT_TRUE(board_of(*store, BoardPeriod::zeza).donors.empty());
  EXPECT_EQ(board_of(*store, BoardPeriod::jour).donors.size(), 1u);
  store->record_zeza_stats(by("1", gift(1, 50)));
  const std::array today{store->today()};
  store->reset_days(today);
  EXPECT_TRUE(board_of(*store, BoardPeriod::jour).donors.empty());
  EXPECT_EQ(board_of(*store, BoardPeriod::zeza).donors.size(), 1u);
  store->reset_days(week_dates(store->today()));
  ASSERT_TRUE(store->save_zeza_stats());
  for (const auto date : week_dates(store->today())) {
    EXPECT_EQ(read_file(day(day_key(date))), write_board(Board{})) << day_key(date) << ", days to come included";
  }
}

TEST_F(StatsFixture, DamagedFilesFallBackToTheirBackupsWhichAreWrittenBackAtOnce) {
  fs::create_directories(dir / "stats" / "days");
  Board saved;
  apply_zeza_event(saved, by("7", K::Like{9, 0}));
  write_file(day("2025-03-03"), "{\"likes\": ");  // truncated
  write_file(day("2025-03-03") += ".bak", write_board(saved));
  write_file(day("2025-03-05"), "{}");  // no likes: unreadable, and no backup
  trovalen::testing::LogCapture logs;
  auto loaded = load();
  ASSERT_EQ(loaded.notices.size(), 2u);
  EXPECT_EQ(
      loaded.notices[0],
      "Statistiques : le fichier stats/days/2025-03-03.json était illisible : sa version précédente a été reprise "
      "(le fichier abîmé est mis de côté).");
  EXPECT_TRUE(loaded.notices[1].starts_with(
      "Statistiques : le fichier stats/days/2025-03-05.json était illisible : il a été mis de côté"))
      << loaded.notices[1];
  EXPECT_EQ(logs.find(spdlog::level::warn, "2025-03-03.json illisible : version précédente reprise").size(), 1u);
  // Monday's board is its own file again, so a start before its next change still finds it.
  auto monday = parse_board(read_file(day("2025-03-03")));
  ASSERT_TRUE(monday);
  EXPECT_EQ(*monday, saved);
  EXPECT_FALSE(fs::exists(day("2025-03-05"))) << "an empty board without an event gets no file";
  EXPECT_EQ(board_of(*loaded.store, BoardPeriod::semaine).likes.find("7")->likes, 9u);

  // No file for a day: an empty board, no notice, even beside a backup.
  write_file(day("2025-02-20") += ".bak", write_board(saved));
  const DayBoardLoad missing = load_day_board(dir / "stats", "2025-02-20");
  EXPECT_EQ(missing.board, Board{});
  EXPECT_FALSE(missing.notice);

  // A day found damaged after start-up tells the user through the start-up warnings.
  clock->set(kTuesdayNoon + 7 * 24 * kHour);
  write_file(day("2025-03-11"), "[");
  loaded.store->record_zeza_stats(by("1", K::Like{1, 0}));
  ASSERT_EQ(later.size(), 1u);
  EXPECT_TRUE(later[0].starts_with("Statistiques : le fichier stats/days/2025-03-11.json était illisible")) << later[0];
}

TEST_F(StatsFixture, AFailedWriteKeepsTheBoardsToBeWrittenByTheNextSave) {
  auto store = load().store;
  store->record_zeza_stats(by("1", K::Like{3, 0}));
  // The temporary file cannot be made where a folder stands (the tests may run as root).
  fs::create_directories(dir / "stats" / "zeza.json.tmp" / "x");
  EXPECT_FALSE(store->save_zeza_stats());
  EXPECT_TRUE(fs::exists(day("2025-03-04"))) << "the day file does not depend on the live board's";
  fs::remove_all(dir / "stats" / "zeza.json.tmp");
  ASSERT_TRUE(store->save_zeza_stats());
  auto live = parse_zeza_file(read_file(dir / "stats" / "zeza.json"));
  ASSERT_TRUE(live);
  EXPECT_EQ(live->board.likes.find("1")->likes, 3u);
}

TEST_F(StatsFixture, TheWeeksBoardFollowingTheDaysIsTheMergeOfTheDays) {
  auto store = load().store;
  std::mt19937 random(11);
  // Monday to Sunday of the week, events every few hours, a reset of one day in between.
  clock->set(kTuesdayNoon - 36 * kHour);
  for (int step = 0; step < 400; ++step) {
    clock->advance(kHour / 3);
    const std::string id = std::to_string(random() % 40);
    if (random() % 3 == 0) {
      store->record_zeza_stats(
          by(id, gift(static_cast<std::uint32_t>(random() % 4), static_cast<std::uint32_t>(random() % 6 * 10))));
    } else {
      store->record_zeza_stats(by(id, K::Like{static_cast<std::uint32_t>(random() % 9), 0}));
    }
    if (step == 150) {
      const std::array today{store->today()};
      store->reset_days(today);
    }
    if (step % 37 == 0) (void)store->build_period_board(BoardPeriod::semaine);  // reads between the changes
  }
  const Board week = store->build_period_board(BoardPeriod::semaine);
  ASSERT_TRUE(store->save_zeza_stats());
  std::vector<Board> days;
  for (const auto date : week_dates(store->today())) {
    if (fs::exists(day(day_key(date)))) days.push_back(*parse_board(read_file(day(day_key(date)))));
  }
  std::vector<const Board*> ordered;
  for (const Board& board : days) ordered.push_back(&board);
  EXPECT_GE(days.size(), 5u);
  EXPECT_EQ(week, merge_week_boards(ordered));
  EXPECT_EQ(top_likers(week, 10), top_likers(merge_week_boards(ordered), 10));
}

}  // namespace
}  // namespace trovalen::stats::stats_store_test

namespace trovalen::stats::stats_store_test {

// The whole saves write from copies of the boards taken under the lock: the files must hold what
// the boards themselves write, entry order included, through thousands of viewers (the tables
// grow), resets, a new live, a new day, a failed save and a restart that reads the boards back.
// (Every save here is a whole one; the appended saves of big boards are tested with the change
// log.)
TEST_F(StatsFixture, SavedFilesAreWhatTheBoardsWriteThroughChangesResetsDaysAndRestarts) {
  const change_log::FoldPolicy whole_saves{.log_above_bytes = UINT64_MAX};
  auto store = load(whole_saves).store;
  store->begin_zeza_board("alice");
  std::mt19937 random(7);
  std::size_t next_viewer = 0;
  const auto events = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const std::string id = (random() % 3 == 0 || next_viewer == 0) ? std::to_string(next_viewer++)
                                                                     : std::to_string(random() % next_viewer);
      ZezaEvent event = random() % 4 == 0 ? by(id, gift(1 + random() % 5, random() % 30))
                                          : by(id, K::Like{1 + static_cast<std::uint32_t>(random() % 9), 0});
      event.ts = static_cast<std::int64_t>(random() % 1000);
      if (random() % 2 == 0) event.user->avatar = "https://p16.tiktokcdn.com/" + id + ".jpg";
      event.user->handle = "h" + id;
      event.source_id = "7300000000000000000";
      store->record_zeza_stats(event);
      clock->advance(1);
    }
  };
  const auto expect_files_from_boards = [&](const std::string& when) {
    const std::string live_text = read_file(dir / "stats" / "zeza.json");
    auto live = parse_zeza_file(live_text);
    ASSERT_TRUE(live) << when;
    store->with_board(BoardPeriod::zeza, [&](const Board& board) {
      EXPECT_EQ(live_text, write_zeza_file(board, live->owner, live->last_activity_ms)) << when;
    });
    const std::string today = day_key(store->today());
    if (!fs::exists(day(today))) return;
    store->with_board(BoardPeriod::jour,
                      [&](const Board& board) { EXPECT_EQ(read_file(day(today)), write_board(board)) << when; });
  };
  const auto save_and_check = [&](const std::string& when) {
    ASSERT_TRUE(store->save_zeza_stats()) << when;
    expect_files_from_boards(when);
  };

  for (int round = 0; round < 6; ++round) {
    events(50 + round * 300);
    save_and_check("round " + std::to_string(round));
  }
  ASSERT_GT(next_viewer, 1000u);
  save_and_check("a save with nothing changed");

  store->reset_zeza_board();
  events(400);
  save_and_check("after the live board's reset");
  store->begin_zeza_board("bob");
  events(10);
  const std::array<std::chrono::year_month_day, 1> today{store->today()};
  store->reset_days(today);
  events(300);
  save_and_check("after a new live and today's reset");

  // A save that fails keeps what it took: the next one writes it.
  fs::remove_all(dir / "stats" / "days");
  write_file(dir / "stats" / "days", "not a folder");
  events(200);
  EXPECT_FALSE(store->save_zeza_stats());
  fs::remove(dir / "stats" / "days");
  fs::create_directories(dir / "stats" / "days");
  events(100);
  save_and_check("after a failed save");

  clock->set(kTuesdayNoon + 12 * kHour + 1);  // Wednesday
  events(500);
  save_and_check("on the next day");

  // Boards read back from their files go on being saved as they are.
  store.reset();
  store = load(whole_saves).store;
  events(800);
  save_and_check("after a restart");
}

// The live board's file under the store-file contract.
struct ZezaStoreFile {
  using Store = std::shared_ptr<StatsStore>;
  static std::filesystem::path file_name() { return "stats/zeza.json"; }
  static std::string sample_text() {
    return R"({"top_gift": null, "top_combo": null, "likes": {"1": {"viewer": {"id": "1", "nick": "Léa", "avatar": null}, "likes": 4}}, "donors": {}})";
  }
  static Store load(const std::filesystem::path& folder) {
    auto clock = std::make_shared<ManualClock>(1741086000000, *LocalZone::named("Europe/Paris"));
    return StatsStore::load(folder, clock, clock).store;
  }
  static bool holds_defaults(const Store& store) { return store->build_period_board(BoardPeriod::zeza) == Board{}; }
  static bool holds_sample(const Store& store) {
    const Board board = store->build_period_board(BoardPeriod::zeza);
    return board.likes.size() == 1 && board.likes.find("1")->likes == 4;
  }
  static void change_and_save(Store& store) {
    store->reset_zeza_board();
    (void)store->save_zeza_stats();
  }
};

}  // namespace trovalen::stats::stats_store_test

TROVALEN_STORE_FILE_CONTRACT(ZezaBoard, trovalen::stats::stats_store_test::ZezaStoreFile);
