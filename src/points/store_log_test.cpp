// The points and taps stores with their change logs: a big board's saves append its changes
// beside the file, a start reads them back, and whatever a crash stops (between two saves, or
// inside a whole save) the next start finds what the last save held.
#include "base/change_log.h"
#include "base/days.h"
#include "base/files.h"
#include "points/board.h"
#include "points/edits.h"
#include "points/points_fixture_for_test.h"
#include "points/store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace trovalen::points {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Every save of these stores appends, whatever the size of the files.
constexpr change_log::FoldPolicy kAlwaysLog{
    .log_above_bytes = 0, .fold_divisor = 1'000'000, .fold_every_ms = 1'000'000'000};

// What a store holds, to compare with what a start reads back.
struct Held {
  PointsBoard live;
  std::optional<std::string> owner;
  std::optional<std::uint64_t> last_activity_ms;
  PointsBoard all_time;
  HandleTable handles;
  std::map<std::string, PointsBoard> days;
  friend bool operator==(const Held&, const Held&) = default;
};

Held held(const PointsStore& store) {
  Held out;
  const auto week = week_dates(store.today_date());
  store.with_data([&](const StoreData& d) {
    out.live = d.live;
    out.owner = d.owner;
    out.last_activity_ms = d.last_activity_ms;
    out.all_time = d.all_time;
    out.handles = d.handles;
    for (const auto& date : week) {
      if (const auto found = d.days.find(day_key(date)); found != d.days.end() && !found->second.empty())
        out.days.emplace(found->first, found->second);
    }
  });
  return out;
}

std::string describe(const Held& h) {
  std::string text = "live " + std::to_string(h.live.size()) + ", all time " + std::to_string(h.all_time.size()) +
                     ", handles " + std::to_string(h.handles.size()) + ", days";
  for (const auto& [key, board] : h.days) text += " " + key + ":" + std::to_string(board.size());
  return text;
}

struct LogStore : StoreFixture {
  std::shared_ptr<PointsStore> store = open_logged();
  std::mt19937 random{11};
  std::vector<std::string> awarded;

  std::shared_ptr<PointsStore> open_logged() {
    return open_points_store(folder, clock, clock, "Points", kAlwaysLog).store;
  }

  // A crash: the store goes without a last save, and a new start reads its folder.
  void crash_and_start() {
    store.reset();
    store = open_logged();
  }

  Viewer some_viewer() {
    const int n = static_cast<int>(random() % 30);
    const std::string id = std::to_string(7'000'000 + n);
    std::optional<std::string> avatar;
    if (const auto a = random() % 3; a != 0) avatar = "https://p16-webcast.tiktokcdn.com/" + std::to_string(a) + ".png";
    return viewer(id, (random() % 4 == 0 ? "Ébène " : "v") + std::to_string(n), avatar);
  }
};

// Sequences of a store's life: awards (a), a new live (b), resets of the live (z) and today's (j)
// and the all-time (t) boards, a viewer taken off every board (x) or taken off and put back (X),
// handles (h),
// unforced saves 10 s apart (s), whole saves (f), a new day (d), a crash after a save then a
// start (k), and whole saves stopped by a crash after their first, second or third step (1, 2,
// 3: stopped before the file changed, the save never happened). After each crash the store reads
// back exactly what the last save held.
TEST(PointsStoreLog, EverySequenceOfSavesCrashesAndStartsReadsBackTheLastSave) {
  const std::vector<std::string> sequences = {
      "aaask",       "aasaask",       "aasbask",      "aasfaask",    "aaas1k",          "aaas2k",       "aaas3k",
      "aasjaask",    "aasztsk",       "ahhsahsk",     "aaxsxsk",     "aasdaasaadsk",    "aaasxsk",      "aaasXsxXsk",
      "aahsxhsk",    "aas1aas2aas3k", "aasksaaskfak", "hhshfhsk",    "aaaasbbaasdsjsk", "aztjsaasdask", "asasasasask",
      "aaaafsasfsk", "axhXsdaxsbask", "aas1ks2ks3k",  "aaaasstsask",
  };
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence);
    LogStore f;
    Held saved = held(*f.store);
    for (char op : sequence) {
      PointsStore& store = *f.store;
      switch (op) {
        case 'a': {
          const Viewer viewer = f.some_viewer();
          award_points(store, viewer, 1 + f.random() % 100);
          f.awarded.push_back(viewer.id);
          break;
        }
        case 'b': begin_zeza(store, "lea"); break;
        case 'z': reset_period_board(store, BoardPeriod::zeza); break;
        case 'j': reset_period_board(store, BoardPeriod::jour); break;
        case 't': reset_period_board(store, BoardPeriod::toujours); break;
        case 'x':
        case 'X': {
          const std::string id = f.awarded.empty() ? f.some_viewer().id : f.awarded[f.random() % f.awarded.size()];
          const std::array scopes{RemovalScope::live, RemovalScope::today, RemovalScope::week, RemovalScope::all_time};
          const RemovalRecord removed = remove_viewer(store, id, scopes);
          if (op == 'X') (void)restore_viewer(store, removed);
          break;
        }
        case 'h':
          record_handle(store, "fan" + std::to_string(f.random() % 5), std::to_string(1 + f.random() % 9));
          break;
        case 'd': f.clock->advance(24 * 3'600'000); break;
        case 's':
        case 'f':
          f.clock->advance(10'000);
          ASSERT_TRUE(points_store_save(store, op == 'f'));
          saved = held(store);
          break;
        case '1':
        case '2':
        case '3': {
          const auto stop = static_cast<change_log::FoldStep>(op - '1');
          change_log::ChangeLog::set_fold_hook_for_testing([&](change_log::FoldStep step) { return step != stop; });
          f.clock->advance(10'000);
          const auto saved_now = points_store_save(store, true);
          change_log::ChangeLog::set_fold_hook_for_testing({});
          ASSERT_TRUE(saved_now);
          // Stopped before the file changed, the save never happened; after, it did.
          if (stop != change_log::FoldStep::marked) saved = held(store);
          f.crash_and_start();
          EXPECT_EQ(held(*f.store), saved) << describe(held(*f.store)) << " / " << describe(saved);
          break;
        }
        case 'k':
          f.crash_and_start();
          EXPECT_EQ(held(*f.store), saved) << describe(held(*f.store)) << " / " << describe(saved);
          break;
      }
    }
    // An orderly exit folds every log in: the files alone hold the store, as whole saves did.
    f.clock->advance(10'000);
    ASSERT_TRUE(points_store_save(*f.store, true));
    const Held last = held(*f.store);
    f.store.reset();
    std::vector<fs::path> logs;
    for (const auto& entry : fs::recursive_directory_iterator(f.folder)) {
      if (entry.path().extension() == ".log") logs.push_back(entry.path());
    }
    for (const fs::path& log : logs) fs::remove(log);
    f.store = f.open().store;
    EXPECT_EQ(held(*f.store), last);
  }
}

// A kill -9 while a save appends tears the log's last record: a start drops it and keeps every
// record before it (here the live board's entries, the torn one being the live's facts that the
// save appends last), and the log goes on clean after it.
TEST(PointsStoreLog, ALogTornAtItsEndByACrashLosesOnlyItsLastRecord) {
  LogStore f;
  award_points(*f.store, viewer("1", "lea"), 3);
  ASSERT_TRUE(points_store_save(*f.store, false));
  const Held first = held(*f.store);
  f.clock->advance(5'000);
  award_points(*f.store, viewer("2", "bob"), 4);
  ASSERT_TRUE(points_store_save(*f.store, false));
  const Held second = held(*f.store);
  ASSERT_NE(first.last_activity_ms, second.last_activity_ms);
  f.store.reset();
  const fs::path log = change_log::log_path(f.folder / "zeza.json");
  const std::string bytes = read_file(log);
  write_file(log, bytes.substr(0, bytes.size() - 3));

  f.store = f.open_logged();
  Held read = held(*f.store);
  EXPECT_EQ(read.live, second.live) << "the records before the torn one stay";
  EXPECT_EQ(read.last_activity_ms, first.last_activity_ms) << "the torn record is lost";
  f.clock->advance(5'000);
  award_points(*f.store, viewer("1", "lea"), 1);
  ASSERT_TRUE(points_store_save(*f.store, false));
  const Held third = held(*f.store);
  f.crash_and_start();
  EXPECT_EQ(held(*f.store), third) << describe(held(*f.store));
}

// Mended: every save of a big board rewrote its whole file (a 100,000-viewer live board is 14 MB,
// written again every 5 seconds for one like). Now a save appends the changed entries beside the
// file, which stays as it was until a whole save.
TEST(PointsStoreLog, BigBoardsAppendTheirChangesInsteadOfRewritingTheirFilesAtEverySave) {
  StoreFixture f;
  auto store = f.open().store;
  for (int i = 0; i < 2'000; ++i)
    award_points(*store, viewer(std::to_string(1'000 + i), "viewer" + std::to_string(i)), 1);
  ASSERT_TRUE(points_store_save(*store, false));
  const fs::path live = f.folder / "zeza.json";
  const std::string before = read_file(live);
  ASSERT_GT(before.size(), store->fold_policy.log_above_bytes);
  for (int save = 0; save < 3; ++save) {
    f.clock->advance(5'000);
    award_points(*store, viewer("1500", "viewer500"), 2);
    ASSERT_TRUE(points_store_save(*store, false));
  }
  EXPECT_EQ(read_file(live), before) << "the big file is not written again";
  EXPECT_LT(fs::file_size(change_log::log_path(live)), 1'000u) << "only the changes are";
  store.reset();
  auto again = f.open().store;
  EXPECT_EQ(again->live_value("1500"), 7u);
  EXPECT_EQ(again->day_value(kWednesday, "1500"), 7u);
}

// Mended: each award to a viewer wrote the viewer's id, nick and avatar again into the log (about
// 110 bytes for a number), and at 200 events a second the taps' logs outgrew their files within
// minutes, each fold writing the whole file. Now an award to a viewer the file or the log already
// holds gives its points alone, its texts again only when they change; and a log of whole
// entries, as the previous version wrote them, still reads.
TEST(PointsStoreLog, AnAwardToALoggedViewerLogsItsPointsNotItsTexts) {
  StoreFixture f;
  const auto avatar = [](int i) { return "https://p16-sign-va.tiktokcdn.com/avatar/" + std::to_string(i) + ".jpeg"; };
  auto store = f.open().store;
  for (int i = 0; i < 2'000; ++i)
    award_points(*store, viewer(std::to_string(1'000 + i), "viewer" + std::to_string(i), avatar(i)), 1);
  ASSERT_TRUE(points_store_save(*store, false));
  const fs::path live = f.folder / "zeza.json";
  const fs::path log = change_log::log_path(live);
  const std::uintmax_t start = fs::file_size(log);
  f.clock->advance(5'000);
  for (int i = 0; i < 100; ++i)
    award_points(*store, viewer(std::to_string(1'000 + i), "viewer" + std::to_string(i), avatar(i)), 2);
  ASSERT_TRUE(points_store_save(*store, false));
  EXPECT_LT(fs::file_size(log) - start, 100u * 40u) << "an award takes a few dozen bytes";
  f.clock->advance(5'000);
  award_points(*store, viewer("1007", "renamed", avatar(7)), 1);
  award_points(*store, viewer("1008", "viewer8", std::nullopt), 1);
  award_points(*store, viewer("9000", "newcomer", avatar(9)), 4);
  ASSERT_TRUE(points_store_save(*store, false));
  store.reset();
  {
    // A record of the previous version's form: the whole entry, for a viewer the file holds.
    change_log::ChangeLog old(live);
    (void)old.open(files::file_identity(live), std::nullopt, false);
    ASSERT_TRUE(old.active());
    const std::vector<std::string> records = {R"({"k":"1009","n":"old form","a":null,"p":40})"};
    ASSERT_TRUE(old.append(records));
  }
  store = f.open().store;
  const auto entry = [&](std::string_view key) {
    std::optional<PointsEntry> found;
    store->with_data([&](const StoreData& d) {
      if (d.live.contains(key)) found = d.live.at(key);
    });
    return found.value_or(PointsEntry{});
  };
  EXPECT_EQ(entry("1003"), (PointsEntry{viewer("1003", "viewer3", avatar(3)), 3}));
  EXPECT_EQ(entry("1007"), (PointsEntry{viewer("1007", "renamed", avatar(7)), 4}));
  EXPECT_EQ(entry("1008"), (PointsEntry{viewer("1008", "viewer8", std::nullopt), 4}));
  EXPECT_EQ(entry("9000"), (PointsEntry{viewer("9000", "newcomer", avatar(9)), 4}));
  EXPECT_EQ(entry("1009"), (PointsEntry{viewer("1009", "old form", std::nullopt), 40}));
  EXPECT_EQ(store->day_value(kWednesday, "1003"), 3u);
  // Points for a viewer neither the file nor the log holds: a damaged log, the replay stops there.
  PointsBoard board;
  EXPECT_FALSE(apply_board_record(board, R"({"kp":"5","p":3})"));
}

}  // namespace
}  // namespace trovalen::points
