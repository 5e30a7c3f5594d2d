#include "base/change_log.h"

#include "base/files.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <limits>
#include <map>
#include <random>

namespace trovalen::change_log {
namespace {

namespace fs = std::filesystem;

// A store of counters, the way a board keeps its viewers' points: its file a JSON object of
// numbers, its records "name amount" that add to one. Adding is not idempotent: a record applied
// twice shows.
struct Counters {
  std::map<std::string, std::uint64_t> values;

  [[nodiscard]] std::string text() const {
    boost::json::object object;
    for (const auto& [name, value] : values) object[name] = value;
    return boost::json::serialize(object);
  }
  static Counters of(std::string_view text) {
    Counters counters;
    if (text.empty()) return counters;
    const boost::json::value parsed = boost::json::parse(text);
    for (const auto& member : parsed.as_object())
      counters.values[std::string(member.key())] = member.value().to_number<std::uint64_t>();
    return counters;
  }
  // The same content laid out as a store lays out a big file (pretty, into the file as it goes).
  void lay_out(json::Writer& out) const {
    out.begin_object();
    for (const auto& [name, value] : values) out.key(name).u64(value);
    out.end_object();
  }
  void apply(std::string_view record) {
    const auto space = record.find(' ');
    std::uint64_t amount = 0;
    std::from_chars(record.data() + space + 1, record.data() + record.size(), amount);
    values[std::string(record.substr(0, space))] += amount;
  }
  friend bool operator==(const Counters&, const Counters&) = default;
};

struct ChangeLogFixture : testing::Test {
  fs::path folder = fs::temp_directory_path() / ("change-log-" + std::to_string(::getpid()) + "-" +
                                                 testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path file = folder / "board.json";

  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    ChangeLog::set_fold_hook_for_testing({});
    fs::remove_all(folder);
  }

  // What a start reads: the file, then the log's records on top of it.
  struct Loaded {
    Counters counters;
    ChangeLog log;
    ChangeLog::Replay replay;
  };
  Loaded load(bool start = false) {
    auto text = files::read_file(file);
    std::optional<files::FileIdentity> identity;
    if (text) identity = files::file_identity(file);
    Loaded loaded{Counters::of(text ? *text : std::string()), ChangeLog(file), {}};
    std::optional<Digest> digest;
    if (text && loaded.log.digest_needed(identity, start)) digest = digest_of(*text);
    loaded.replay = loaded.log.open(identity, digest, start);
    for (const std::string& record : loaded.replay.records) loaded.counters.apply(record);
    return loaded;
  }

  std::vector<fs::path> set_aside_logs() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with("board.json.log.bak-")) found.push_back(entry.path());
    }
    return found;
  }
};

// Records appended since the file come back in order on top of it; a fold takes them in and the
// log starts again empty.
TEST_F(ChangeLogFixture, ReplayGivesBackTheRecordsAppendedSinceTheFile) {
  ChangeLog log(file);
  EXPECT_FALSE(log.open(std::nullopt, {}, false).records.size());
  Counters counters{{{"a", 1}}};
  ASSERT_TRUE(log.fold(counters.text(), true));
  EXPECT_TRUE(log.active());
  const std::vector<std::string> first{"a 2", "b 5"};
  const std::vector<std::string> second{"a 3"};
  ASSERT_TRUE(log.append(first));
  ASSERT_TRUE(log.append(second));
  EXPECT_GT(log.records_bytes(), 0u);

  Loaded loaded = load();
  EXPECT_EQ(loaded.replay.records, (std::vector<std::string>{"a 2", "b 5", "a 3"}));
  EXPECT_EQ(loaded.counters, (Counters{{{"a", 6}, {"b", 5}}}));
  EXPECT_TRUE(loaded.log.active());
  const std::vector<std::string> third{"c 1"};
  ASSERT_TRUE(loaded.log.append(third));
  ASSERT_TRUE(loaded.log.fold(Counters{{{"a", 6}, {"b", 5}, {"c", 1}}}.text(), true));
  EXPECT_EQ(loaded.log.records_bytes(), 0u);

  Loaded again = load();
  EXPECT_TRUE(again.replay.records.empty());
  EXPECT_EQ(again.counters, (Counters{{{"a", 6}, {"b", 5}, {"c", 1}}}));
  EXPECT_TRUE(set_aside_logs().empty());
}

// A fold stopped after any of its steps, as by a crash: the next start has every record once,
// whether the file had received the records or not, also when the fold gives the file the same
// bytes again (records that change nothing) and when the log was to be removed; with the text
// given whole or laid out into the file.
TEST_F(ChangeLogFixture, AFoldStoppedAfterAnyStepNeitherLosesNorRepeatsARecord) {
  struct Case {
    FoldStep stop;
    bool keep_log;
    std::vector<std::string> records;
  };
  const std::vector<Case> cases = {
      {FoldStep::marked, true, {"a 2", "b 1"}},        {FoldStep::file_written, true, {"a 2", "b 1"}},
      {FoldStep::log_restarted, true, {"a 2", "b 1"}}, {FoldStep::marked, false, {"a 2"}},
      {FoldStep::file_written, false, {"a 2"}},        {FoldStep::marked, true, {"a 0"}},
      {FoldStep::file_written, true, {"a 0", "b 0"}},
  };
  for (const bool laid_out : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "stopped after step " << static_cast<int>(c.stop) << ", keep " << c.keep_log
                                      << ", " << c.records.front() << (laid_out ? ", laid out" : ""));
      fs::remove_all(folder);
      fs::create_directories(folder);
      Counters model{{{"a", 1}}};
      {
        ChangeLog log(file);
        (void)log.open(std::nullopt, {}, false);
        ASSERT_TRUE(log.fold(model.text(), true));
        ASSERT_TRUE(log.append(c.records));
        for (const std::string& record : c.records) model.apply(record);
        ChangeLog::set_fold_hook_for_testing([&](FoldStep step) { return step != c.stop; });
        if (laid_out) {
          const std::uint64_t keep_from = c.keep_log ? 0 : std::numeric_limits<std::uint64_t>::max();
          ASSERT_TRUE(log.fold_laid_out([&](json::Writer& out) { model.lay_out(out); }, keep_from));
        } else {
          ASSERT_TRUE(log.fold(model.text(), c.keep_log));
        }
        ChangeLog::set_fold_hook_for_testing({});
      }
      Loaded loaded = load();
      EXPECT_EQ(loaded.counters, model);
      EXPECT_FALSE(loaded.replay.left_out);
      EXPECT_TRUE(set_aside_logs().empty());
      // And the store goes on from there: the next start has what it appends next.
      if (loaded.log.active()) {
        const std::vector<std::string> next{"c 4"};
        ASSERT_TRUE(loaded.log.append(next));
        model.apply("c 4");
        EXPECT_EQ(load().counters, model);
      }
    }
}

// A crash tears the record being written: at load it is dropped, at every length it may have been
// cut to, and the records before it apply; the store's next records follow them and read back.
TEST_F(ChangeLogFixture, ATornEndIsDroppedAndTheLogGoesOnAfterIt) {
  std::uintmax_t whole = 0;
  std::uintmax_t before_last = 0;
  {
    ChangeLog log(file);
    (void)log.open(std::nullopt, {}, false);
    ASSERT_TRUE(log.fold(Counters{}.text(), true));
    const std::vector<std::string> kept{"a 1", "b 2"};
    ASSERT_TRUE(log.append(kept));
    before_last = fs::file_size(log_path(file));
    const std::vector<std::string> last{"c 3"};
    ASSERT_TRUE(log.append(last));
    whole = fs::file_size(log_path(file));
  }
  const std::string log_bytes = *files::read_file(log_path(file));
  for (std::uintmax_t cut = before_last + 1; cut < whole; ++cut) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(files::write_file(log_path(file), std::string_view(log_bytes).substr(0, cut)));
    Loaded loaded = load();
    EXPECT_TRUE(loaded.replay.torn);
    EXPECT_EQ(loaded.counters, (Counters{{{"a", 1}, {"b", 2}}}));
    const std::vector<std::string> next{"d 4"};
    ASSERT_TRUE(loaded.log.append(next));
    EXPECT_EQ(load().counters, (Counters{{{"a", 1}, {"b", 2}, {"d", 4}}}));
  }
  // A record whose bytes changed (a disk's garbage at the end) is a torn one too.
  std::string flipped = log_bytes;
  flipped[flipped.size() - 2] ^= 0x20;
  ASSERT_TRUE(files::write_file(log_path(file), flipped));
  Loaded loaded = load();
  EXPECT_TRUE(loaded.replay.torn);
  EXPECT_EQ(loaded.counters, (Counters{{{"a", 1}, {"b", 2}}}));
}

// Mended: records a store gave its log right after a whole save, as the file's own (the viewers'
// open visits, 5 MB at 100,000 viewers), counted as the log's growth again at the next start, so
// that a busy live folded the whole file minutes earlier. A start counts only what follows the
// mark, also when it writes the log again after a torn end; and every record still comes back.
TEST_F(ChangeLogFixture, RecordsCountedAsTheFilesOwnAreNotGrowthAfterAStart) {
  const std::vector<std::string> own{"a 1", "b 2"};
  const std::vector<std::string> grown{"c 3"};
  std::uint64_t grown_bytes = 0;
  std::string log_bytes;
  {
    ChangeLog log(file);
    (void)log.open(std::nullopt, {}, false);
    ASSERT_TRUE(log.fold(Counters{}.text(), true));
    ASSERT_TRUE(log.append(own));
    log.count_from_here();
    EXPECT_EQ(log.records_bytes(), 0u);
    ASSERT_TRUE(log.append(grown));
    grown_bytes = log.records_bytes();
    ASSERT_GT(grown_bytes, 0u);
    log_bytes = *files::read_file(log_path(file));
  }
  const Counters all{{{"a", 1}, {"b", 2}, {"c", 3}}};
  {
    Loaded loaded = load();
    EXPECT_EQ(loaded.counters, all);
    EXPECT_EQ(loaded.log.records_bytes(), grown_bytes);
  }
  // A torn end: the log is written again, its mark with it.
  ASSERT_TRUE(files::write_file(log_path(file), log_bytes + "\x05\x00"));
  {
    Loaded loaded = load();
    EXPECT_TRUE(loaded.replay.torn);
    EXPECT_EQ(loaded.counters, all);
    EXPECT_EQ(loaded.log.records_bytes(), grown_bytes);
  }
  Loaded again = load();
  EXPECT_FALSE(again.replay.torn);
  EXPECT_EQ(again.counters, all);
  EXPECT_EQ(again.log.records_bytes(), grown_bytes);
}

// A log whose records are all counted as the file's own (the open visits written after a whole
// save) still holds records, before and after a start reads it (as it is, or written again clean
// after a torn end), so that a stop folds it; a fold leaves it holding none, kept or removed.
TEST_F(ChangeLogFixture, RecordsCountedAsTheFilesOwnAreStillRecordsTheLogHolds) {
  for (const bool torn : {false, true}) {
    for (const bool keep_log : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (torn ? "torn end" : "whole") << (keep_log ? ", log kept" : ""));
      fs::remove(file);
      fs::remove(log_path(file));
      {
        ChangeLog log(file);
        EXPECT_FALSE(log.holds_records());
        ASSERT_TRUE(log.fold(Counters{}.text(), true));
        EXPECT_FALSE(log.holds_records());
        const std::vector<std::string> own{"a 1", "b 2"};
        ASSERT_TRUE(log.append(own));
        log.count_from_here();
        EXPECT_EQ(log.records_bytes(), 0u);
        EXPECT_TRUE(log.holds_records());
      }
      EXPECT_EQ(logged_records(file), 2u);
      EXPECT_TRUE(holds_logged_records(file));
      if (torn) {
        ASSERT_TRUE(files::write_file(log_path(file), *files::read_file(log_path(file)) + "\x05\x00"));
      }
      Loaded loaded = load();
      EXPECT_EQ(loaded.replay.torn, torn);
      EXPECT_EQ(loaded.log.records_bytes(), 0u);
      EXPECT_TRUE(loaded.log.holds_records());
      ASSERT_TRUE(loaded.log.fold(loaded.counters.text(), keep_log));
      EXPECT_FALSE(loaded.log.holds_records());
      EXPECT_EQ(logged_records(file), 0u);
      EXPECT_FALSE(holds_logged_records(file));
      EXPECT_EQ(fs::exists(log_path(file)), keep_log);
      EXPECT_EQ(load().counters, (Counters{{{"a", 1}, {"b", 2}}}));
    }
  }
}

// Whether a log holds a record is read from its beginning only as far as its first whole record:
// records far bigger than the first read, a log of its header alone, a torn first record, none.
TEST_F(ChangeLogFixture, WhetherALogHoldsRecordsIsReadUpToItsFirstRecord) {
  struct Case {
    const char* name;
    std::vector<std::string> records;
    std::size_t cut_bytes;  // taken off the log's end
    bool holds;
  };
  const std::string big(300 * 1024, 'x');
  const std::vector<Case> cases{
      {"a small record", {"a 1"}, 0, true},
      {"a first record bigger than the first read", {"big " + big, "b 2"}, 0, true},
      {"the header alone", {}, 0, false},
      {"a big first record torn", {"big " + big}, 10, false},
      {"a small first record torn", {"a 1"}, 2, false},
  };
  EXPECT_FALSE(holds_logged_records(file)) << "no log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    fs::remove(log_path(file));
    {
      ChangeLog log(file);
      ASSERT_TRUE(log.fold(Counters{}.text(), true));
      ASSERT_TRUE(log.append(c.records));
    }
    if (c.cut_bytes > 0) {
      const std::string bytes = *files::read_file(log_path(file));
      ASSERT_TRUE(files::write_file(log_path(file), bytes.substr(0, bytes.size() - c.cut_bytes)));
    }
    EXPECT_EQ(holds_logged_records(file), c.holds);
    EXPECT_EQ(holds_logged_records(file), logged_records(file) > 0);
  }
}

// The file replaced behind the log's back (a backup put back, another program's import), or gone:
// the log's records do not apply to it; they are set aside, not lost, and the log starts again.
TEST_F(ChangeLogFixture, ALogThatFollowsAnotherContentIsSetAsideNotApplied) {
  {
    ChangeLog log(file);
    (void)log.open(std::nullopt, {}, false);
    ASSERT_TRUE(log.fold(Counters{{{"a", 1}}}.text(), true));
    const std::vector<std::string> records{"a 2"};
    ASSERT_TRUE(log.append(records));
  }
  ASSERT_TRUE(files::write_file(file, Counters{{{"z", 9}}}.text()));
  Loaded loaded = load(true);
  EXPECT_TRUE(loaded.replay.left_out);
  EXPECT_EQ(loaded.counters, (Counters{{{"z", 9}}}));
  EXPECT_TRUE(loaded.log.active()) << "a new log starts on the file";
  EXPECT_EQ(set_aside_logs().size(), 1u);
  const std::vector<std::string> next{"z 1"};
  ASSERT_TRUE(loaded.log.append(next));
  EXPECT_EQ(load().counters, (Counters{{{"z", 10}}}));

  fs::remove(file);
  Loaded without_file = load();
  EXPECT_TRUE(without_file.replay.left_out);
  EXPECT_TRUE(without_file.counters.values.empty());
  EXPECT_FALSE(fs::exists(log_path(file)));
}

// The file put back with the same bytes under another identity (a copy made and put back, a
// synchronising program writing it again): its digest says the log still follows it.
TEST_F(ChangeLogFixture, AFileCopiedBackWithTheSameBytesKeepsItsLog) {
  {
    ChangeLog log(file);
    (void)log.open(std::nullopt, {}, false);
    ASSERT_TRUE(log.fold(Counters{{{"a", 1}}}.text(), true));
    const std::vector<std::string> records{"a 2"};
    ASSERT_TRUE(log.append(records));
  }
  const std::string bytes = *files::read_file(file);
  fs::remove(file);
  ASSERT_TRUE(files::write_file(file, bytes));
  Loaded loaded = load();
  EXPECT_FALSE(loaded.replay.left_out);
  EXPECT_EQ(loaded.counters, (Counters{{{"a", 3}}}));
  ASSERT_TRUE(loaded.log.active());
  const std::vector<std::string> next{"b 1"};
  ASSERT_TRUE(loaded.log.append(next));
  EXPECT_EQ(load().counters, (Counters{{{"a", 3}, {"b", 1}}})) << "the log now names the file as it is";
}

// A whole save that cannot write the file leaves the log going: its mark names a content the file
// never got, so every record still applies, those appended after the failure too.
TEST_F(ChangeLogFixture, AFailedWholeSaveKeepsTheLogGoing) {
  ChangeLog log(file);
  (void)log.open(std::nullopt, {}, false);
  ASSERT_TRUE(log.fold(Counters{{{"a", 1}}}.text(), true));
  const std::vector<std::string> first{"a 2"};
  ASSERT_TRUE(log.append(first));
  fs::path temporary = file;
  temporary += ".tmp";
  fs::create_directories(temporary);  // the save's temporary cannot be written
  EXPECT_FALSE(log.fold(Counters{{{"a", 3}}}.text(), true));
  EXPECT_TRUE(log.active());
  const std::vector<std::string> second{"b 1"};
  ASSERT_TRUE(log.append(second));
  fs::remove_all(temporary);
  EXPECT_EQ(load().counters, (Counters{{{"a", 3}, {"b", 1}}}));
}

// Sequences of a store's life: appends (a), appends that change nothing (z), whole saves that
// keep the log (f) or remove it (s), whole saves stopped by a crash after their first, second or
// third step (1, 2, 3), starts (r) and crashes that tear the last record (t). After each start the
// file and the log give exactly what the store held.
TEST_F(ChangeLogFixture, EverySequenceOfSavesCrashesAndStartsGivesBackTheStore) {
  const std::vector<std::string> sequences = {
      "aar",   "afar",  "a1r",      "a2r",   "a3r",   "aaf1r",    "aa2ar",    "z2r",       "zz1r",       "atr",
      "aatar", "asar",  "as2r",     "afatr", "a1a1r", "a2a2ar",   "aaaarar",  "fffr",      "af3ar2r",    "ata1tar",
      "srar",  "zf2zr", "aa3a3a3r", "a2t",   "rrr",   "a1rf2rar", "asrs1rar", "aaa2rtrar", "afafafatar", "azaz2zt2r",
  };
  std::mt19937 random(7);
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence);
    fs::remove_all(folder);
    fs::create_directories(folder);
    Counters model;                    // what the store holds
    Counters saved;                    // what its file holds
    std::vector<std::string> pending;  // appended to the log since
    bool ends_with_record = false;     // the log's last bytes are those of a record
    std::optional<Loaded> store;
    const auto start = [&] {
      store.reset();
      store.emplace(load(true));
      EXPECT_EQ(store->counters, model) << "after " << sequence;
      EXPECT_FALSE(store->replay.left_out);
    };
    start();
    for (char op : sequence) {
      switch (op) {
        case 'a':
        case 'z': {
          if (!store->log.active()) {
            ASSERT_TRUE(store->log.fold(model.text(), true));
            saved = model;
            pending.clear();
          }
          const std::string record = std::string(1, static_cast<char>('a' + random() % 3)) +
                                     (op == 'z' ? " 0" : " " + std::to_string(1 + random() % 9));
          const std::vector<std::string> one{record};
          ASSERT_TRUE(store->log.append(one));
          model.apply(record);
          pending.push_back(record);
          ends_with_record = true;
          break;
        }
        case 'f':
        case 's':
          ASSERT_TRUE(store->log.fold(model.text(), op == 'f'));
          saved = model;
          pending.clear();
          ends_with_record = false;
          break;
        case '1':
        case '2':
        case '3': {
          const auto stop = static_cast<FoldStep>(op - '1');
          ChangeLog::set_fold_hook_for_testing([&](FoldStep step) { return step != stop; });
          ASSERT_TRUE(store->log.fold(model.text(), true));
          ChangeLog::set_fold_hook_for_testing({});
          if (stop == FoldStep::marked) {
            ends_with_record = false;  // the mark ends the log; the file kept its content
          } else {
            saved = model;
            pending.clear();
            ends_with_record = false;
          }
          start();
          break;
        }
        case 't': {
          if (!ends_with_record || pending.empty()) break;
          const std::string bytes = *files::read_file(log_path(file));
          store.reset();
          ASSERT_TRUE(files::write_file(log_path(file), std::string_view(bytes).substr(0, bytes.size() - 3)));
          // The torn record is lost, the others stay.
          pending.pop_back();
          model = saved;
          for (const std::string& record : pending) model.apply(record);
          ends_with_record = !pending.empty();
          start();
          break;
        }
        case 'r': start(); break;
      }
    }
  }
}

TEST(FoldPolicy, WholeSavesWhenForcedSmallNotLoggingOrTheLogIsLarge) {
  const fs::path folder = fs::temp_directory_path() / ("change-log-policy-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  ChangeLog log(folder / "f.json");
  const FoldPolicy policy{.log_above_bytes = 100, .fold_divisor = 4, .fold_every_ms = 60'000};
  EXPECT_TRUE(whole_save_due(policy, log, 100'000, 0, 1, false)) << "no log yet";
  (void)log.open(std::nullopt, {}, false);
  ASSERT_TRUE(log.fold("{}", true));
  std::vector<std::string> record{std::string(200, 'x')};  // 209 bytes on disk
  ASSERT_TRUE(log.append(record));
  struct Case {
    std::uint64_t file_bytes;
    std::uint64_t last_fold_ms;
    std::uint64_t now_ms;
    bool force;
    bool whole;
  };
  const std::vector<Case> cases = {
      {100'000, 0, 1, false, false},       // a small log on a big file
      {100'000, 0, 1, true, true},         // forced
      {99, 0, 1, false, true},             // a small file is written whole
      {200, 0, 1, false, true},            // the log outgrew the file
      {836, 0, 59'999, false, false},      // a quarter of the file, folded less than a minute ago
      {836, 0, 60'000, false, true},       // a quarter of the file, a minute since the last fold
      {836, 70'000, 1'000, false, true},   // a clock that went back counts as long enough
      {10'000, 0, 600'000, false, false},  // long since, but a small log
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whole_save_due(policy, log, c.file_bytes, c.last_fold_ms, c.now_ms, c.force), c.whole)
        << c.file_bytes << " " << c.now_ms << " " << c.force;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace trovalen::change_log
