#include "base/jsonfile.h"

#include "base/store_contract_test.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::jsonfile {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct Prefs {
  bool auto_connect = true;
  std::vector<std::string> force_send;
};
BOOST_DESCRIBE_STRUCT(Prefs, (), (auto_connect, force_send))

constexpr std::string_view kTarget = "trovalen_app::jsonfile";
constexpr LoadOptions kFast{.retry_delay = std::chrono::milliseconds(1)};

std::vector<std::string> warnings(const LogCapture& logs) {
  std::vector<std::string> out;
  for (const auto& line : logs.lines()) {
    if (line.target == kTarget && line.level == spdlog::level::warn) out.push_back(line.message);
  }
  return out;
}

// Names in the folder, sorted, with the set-aside seconds replaced by "N".
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(std::regex_replace(entry.path().filename().string(), std::regex("\\.bak-[0-9]+$"), ".bak-N"));
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path set_aside_file(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (std::regex_match(entry.path().filename().string(), std::regex("store\\.json\\.bak-[1-9][0-9]*"))) {
      return entry.path();
    }
  }
  return {};
}

// ---- Saving ----------------------------------------------------------------------------------

TEST(SaveJsonFile, KeepsTheLastWellFormedVersionThatDiffered) {
  TempDir dir;
  const fs::path store = dir / "data" / "sub" / "store.json";
  const fs::path backup = dir / "data" / "sub" / "store.json.bak";

  // First save: folders created, no backup.
  ASSERT_TRUE(save_json_file(store, R"({"v": 1})"));
  EXPECT_EQ(read_file(store), R"({"v": 1})");
  EXPECT_THAT(folder_names(store.parent_path()), ElementsAre("store.json"));

  // Same bytes again: still no backup.
  ASSERT_TRUE(save_json_file(store, R"({"v": 1})"));
  EXPECT_FALSE(fs::exists(backup));

  // Different bytes: the previous version becomes the backup.
  ASSERT_TRUE(save_json_file(store, R"({"v": 2})"));
  EXPECT_EQ(read_file(store), R"({"v": 2})");
  EXPECT_EQ(read_file(backup), R"({"v": 1})");

  // Same bytes again: the backup stays the older version.
  ASSERT_TRUE(save_json_file(store, R"({"v": 2})"));
  EXPECT_EQ(read_file(backup), R"({"v": 1})");

  // A damaged current file is replaced but never becomes the backup: it is set aside.
  write_file(store, R"({"v": 2)");
  ASSERT_TRUE(save_json_file(store, R"({"v": 3})"));
  EXPECT_EQ(read_file(store), R"({"v": 3})");
  EXPECT_EQ(read_file(backup), R"({"v": 1})");
  EXPECT_THAT(folder_names(store.parent_path()), ElementsAre("store.json", "store.json.bak", "store.json.bak-N"));
  EXPECT_EQ(read_file(set_aside_file(store.parent_path())), R"({"v": 2)");
}

// Mended: a store edited by another program into text that is not JSON (its end cut), then saved
// by the program, was replaced without a trace, while every save is said to keep the replaced
// version. Now the broken text is set aside as a load sets an unreadable file aside (never over
// another file, with its warning in the log) and the backup stays the last version that parses,
// whatever the program knew of the file it replaces.
TEST(SaveJsonFile, StopFaultAFileEditedIntoBrokenTextWasReplacedWithoutATrace) {
  struct Known {
    const char* name;
    std::function<void(const fs::path& store)> before;  // how the program came to know the file
  };
  const std::vector<Known> cases = {
      {"read cleanly at the start",
       [](const fs::path& store) {
         write_file(store, R"({"v": 1})");
         ASSERT_TRUE(load_json_value(store, kFast).value);
       }},
      {"written by this process",
       [](const fs::path& store) {
         ASSERT_TRUE(save_json_file(store, R"({"v": 0})"));
         ASSERT_TRUE(save_json_file(store, R"({"v": 1})"));
       }},
      {"never read",
       [](const fs::path& store) {
         write_file(json_backup_path(store), R"({"v": 0})");
         write_file(store, R"({"v": 1})");
       }},
  };
  for (const Known& known : cases) {
    SCOPED_TRACE(known.name);
    TempDir dir;
    const fs::path store = dir / "presets.json";
    known.before(store);
    const std::string backup_before = fs::exists(json_backup_path(store)) ? read_file(json_backup_path(store)) : "";

    LogCapture logs;
    write_file(store, R"({"scenes": [{"name": "Ma sc)");  // cut short by the other program
    ASSERT_TRUE(save_json_file(store, R"({"v": 2})"));
    write_file(store, R"({"scenes": [)");  // and again, within the same second
    ASSERT_TRUE(save_json_file(store, R"({"v": 3})"));

    EXPECT_EQ(read_file(store), R"({"v": 3})");
    const std::string backup = read_file(json_backup_path(store));
    EXPECT_TRUE(json::parse_strict(backup)) << backup;
    if (!backup_before.empty()) {
      EXPECT_EQ(backup, backup_before) << "the backup stays the last version that parses";
    }
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (is_set_aside_name("presets.json", entry.path().filename().string())) aside.push_back(read_file(entry.path()));
    }
    std::sort(aside.begin(), aside.end());
    EXPECT_EQ(aside, (std::vector<std::string>{R"({"scenes": [)", R"({"scenes": [{"name": "Ma sc)"}))
        << "both edits kept";
    // The second set-aside gets "-2" after its name when both fall within one second; on a loaded
    // machine the second may begin the next one.
    std::vector<std::string> notices;
    for (const std::string& line : warnings(logs)) {
      if (line.starts_with("Le fichier presets.json"))
        notices.push_back(std::regex_replace(line, std::regex("[0-9]+(-[0-9]+)?"), "N"));
    }
    const std::string notice =
        "Le fichier presets.json était illisible (modifié hors du programme ?) : il a été mis de côté "
        "(presets.json.bak-N) avant d'être remplacé.";
    EXPECT_EQ(notices, (std::vector<std::string>{notice, notice}));
  }
}

// A save skips checking the file it replaces when this process wrote it and nothing changed it
// since; a file another program changed, even to the same size, is checked again.
TEST(SaveJsonFile, AFileChangedByAnotherProgramSinceThisProcessWroteItIsCheckedAgain) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  const fs::path backup = dir / "store.json.bak";
  ASSERT_TRUE(save_json_file(store, R"({"v": 1})"));
  ASSERT_TRUE(save_json_file(store, R"({"v": 2})"));
  ASSERT_EQ(read_file(backup), R"({"v": 1})") << "what this process wrote becomes the backup";

  write_file(store, R"({"v": 2]})");  // same size, damaged, written by someone else
  ASSERT_TRUE(save_json_file(store, R"({"v": 3})"));
  EXPECT_EQ(read_file(backup), R"({"v": 1})") << "the damaged file never becomes the backup";
  EXPECT_EQ(read_file(set_aside_file(dir.path())), R"({"v": 2]})") << "it is set aside";

  ASSERT_TRUE(save_json_file(store, R"({"v": 4})"));
  EXPECT_EQ(read_file(backup), R"({"v": 3})");
}

// What this process wrote and nothing changed since becomes the backup without being read: the
// backup is the replaced file itself under its second name, apart from the new file.
TEST(SaveJsonFile, AFileThisProcessWroteBecomesTheBackupWithoutBeingRead) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  const fs::path backup = dir / "store.json.bak";
  ASSERT_TRUE(save_json_file(store, R"({"v": 1})"));
  {
    files::ReadFailureForTesting failing(store);
    ASSERT_TRUE(save_json_file(store, R"({"v": 2})"));
    ASSERT_TRUE(save_json_file(store, R"({"v": 2})"));  // the same bytes: the backup stays
  }
  EXPECT_EQ(read_file(store), R"({"v": 2})");
  EXPECT_EQ(read_file(backup), R"({"v": 1})");
  EXPECT_THAT(folder_names(dir.path()), ElementsAre("store.json", "store.json.bak"));
  // A stale temporary of an interrupted save is no obstacle.
  write_file(dir / "store.json.bak.tmp", "stale");
  ASSERT_TRUE(save_json_file(store, R"({"v": 3})"));
  EXPECT_EQ(read_file(backup), R"({"v": 2})");
  EXPECT_EQ(read_file(store), R"({"v": 3})");
  EXPECT_THAT(folder_names(dir.path()), ElementsAre("store.json", "store.json.bak"));
  // Separate files: writing one in place leaves the other.
  write_file(store, R"({"v": 9})");
  EXPECT_EQ(read_file(backup), R"({"v": 2})");
}

// A store read cleanly and untouched since becomes the backup at its first save without being
// read again (the statistics of a long live read back and checked 50 MB at the stop); one changed
// by another program after it was read is read and checked as before.
TEST(SaveJsonFile, AFileReadCleanlyBecomesTheBackupWithoutBeingReadAgain) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  const fs::path backup = json_backup_path(store);
  write_file(store, R"({"v": 1})");
  write_file(backup, R"({"v": 0})");
  fs::last_write_time(backup, fs::last_write_time(store) + std::chrono::hours(1));  // left by the load
  ASSERT_TRUE(load_json_value(store, kFast).value);
  ASSERT_EQ(read_file(backup), R"({"v": 0})");
  {
    files::ReadFailureForTesting failing(store);
    ASSERT_TRUE(save_json_file(store, R"({"v": 2})"));
  }
  EXPECT_EQ(read_file(store), R"({"v": 2})");
  EXPECT_EQ(read_file(backup), R"({"v": 1})") << "the version read at the load is the backup";
  EXPECT_THAT(folder_names(dir.path()), ElementsAre("store.json", "store.json.bak"));

  write_file(store, R"({"v": 5})");
  fs::last_write_time(backup, fs::last_write_time(store) - std::chrono::hours(1));
  ASSERT_TRUE(load_json_value(store, kFast).value);
  ASSERT_EQ(read_file(backup), R"({"v": 5})");
  write_file(store, R"({"v": 5]]})");  // damaged by another program after the load
  ASSERT_TRUE(save_json_file(store, R"({"v": 6})"));
  EXPECT_EQ(read_file(backup), R"({"v": 5})") << "the damaged file never becomes the backup";
}

// A board too large to hold whole goes to the file in pieces as it is laid out: the file holds its
// store form byte for byte, a stale temporary is replaced, and the backup steps follow the same
// rules as a whole save, whichever way each version was written.
TEST(SaveJsonFile, ABoardLaidOutInPiecesIsTheSameFileWithTheSameBackups) {
  TempDir dir;
  const fs::path store = dir / "board.json";
  const fs::path backup = dir / "board.json.bak";
  const auto board = [](int salt) {
    json::OrderedMap<Prefs> viewers;
    // A record written across piece boundaries: the pieces cut between its values.
    for (int i = 0; i < 40'000; ++i) {
      viewers.insert_or_assign(fmt::format("viewer_{}", i), Prefs{i % 2 == 0, {fmt::format("é\"{}", i + salt)}});
    }
    return viewers;
  };
  const std::string first = json::to_pretty_json(board(0));
  const std::string second = json::to_pretty_json(board(1));
  ASSERT_GT(first.size(), 2 * kLaidOutPieceBytes);

  write_file(dir / "board.json.tmp", "stale");
  ASSERT_TRUE(save_json_record(store, board(0)));
  EXPECT_EQ(read_file(store), first);
  EXPECT_THAT(folder_names(dir.path()), ElementsAre("board.json"));

  // The same bytes, laid out or whole: no backup.
  ASSERT_TRUE(save_json_file(store, first));
  ASSERT_TRUE(save_json_record(store, board(0)));
  EXPECT_FALSE(fs::exists(backup));

  ASSERT_TRUE(save_json_record(store, board(1)));
  EXPECT_EQ(read_file(store), second);
  EXPECT_EQ(read_file(backup), first);

  // A file another program rewrote is read and compared: the same bytes keep the older backup,
  // other bytes become it.
  write_file(store, second);
  ASSERT_TRUE(save_json_record(store, board(1)));
  EXPECT_EQ(read_file(backup), first);
  write_file(store, R"({"v": 1})");
  ASSERT_TRUE(save_json_record(store, board(0)));
  EXPECT_EQ(read_file(backup), R"({"v": 1})");
  EXPECT_EQ(read_file(store), first);
  EXPECT_THAT(folder_names(dir.path()), ElementsAre("board.json", "board.json.bak"));
}

TEST(SaveJsonFile, FailureLeavesThePreviousFileAndNoTemporary) {
  TempDir dir;
  // The store's name is taken by a non-empty folder: the final rename fails.
  write_file(dir / "store.json" / "keep.txt", "x");
  auto saved = save_json_file(dir / "store.json", "{}");
  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().message().empty());
  EXPECT_EQ(read_file(dir / "store.json" / "keep.txt"), "x");
  EXPECT_THAT(folder_names(dir.path()), ElementsAre("store.json"));

  // The parent folder cannot be created: nothing is written.
  write_file(dir / "plain", "not a folder");
  saved = save_json_file(dir / "plain" / "store.json", "{}");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), std::errc::not_a_directory) << saved.error().message();
  EXPECT_THAT(folder_names(dir.path()), ElementsAre("plain", "store.json"));
}

// The backup used to get its name after the new version was in place: a process killed between
// the two renames left the new store beside a backup two versions old. Stopped after each step of
// the save, the store holds the previous or the new version, and the backup is never older than
// the version before the store on disk.
TEST(SaveJsonFile, AStopBetweenItsStepsNeverLeavesABackupTwoVersionsOld) {
  const std::string v1 = R"({"v": 1})";
  const std::string v2 = R"({"v": 22})";
  const std::string v3 = R"({"v": 333})";
  for (SaveStep step : {SaveStep::staged, SaveStep::backup_kept, SaveStep::committed}) {
    for (bool written_here : {true, false}) {
      SCOPED_TRACE(
          fmt::format("step {}, {}", static_cast<int>(step), written_here ? "written here" : "written by another"));
      TempDir dir;
      const fs::path store = dir / "store.json";
      ASSERT_TRUE(save_json_file(store, v1));
      ASSERT_TRUE(save_json_file(store, v2));
      if (!written_here) write_file(store, v2);  // the same bytes, not this process's file any more
      ASSERT_EQ(read_file(json_backup_path(store)), v1);
      {
        SaveStopForTesting stop(store, step);
        auto saved = save_json_file(store, v3);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), std::errc::interrupted);
      }
      const std::string now = read_file(store);
      const std::string backup = read_file(json_backup_path(store));
      if (now == v3) {
        EXPECT_EQ(backup, v2) << "the new store sits beside the version it replaced";
      } else {
        EXPECT_EQ(now, v2);
        EXPECT_THAT(backup, ::testing::AnyOf(v1, v2));
      }
      // The next save, in a process that knows nothing of the file, goes on from there.
      ASSERT_TRUE(save_json_file(store, R"({"v": 4})"));
      EXPECT_EQ(read_file(json_backup_path(store)), now);
      auto loaded = load_json_value(store, kFast);
      ASSERT_TRUE(loaded.value);
      EXPECT_FALSE(loaded.notice);
    }
  }
}

// Saves of one store from several threads at once used to share the temporary names and could
// rename a half-written file into place.
TEST(SaveJsonFile, ConcurrentSavesOfOneStoreEndWithAWholeFile) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  std::vector<std::string> versions;
  for (int i = 0; i < 8; ++i) {
    // Large enough that interleaved writes would be visible.
    versions.push_back(json::to_pretty(json::Json{{"writer", i}, {"padding", std::string(200'000, 'a' + i)}}));
  }
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) {
        if (!save_json_file(store, versions[i])) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_THAT(versions, ::testing::Contains(read_file(store)));
  EXPECT_THAT(versions, ::testing::Contains(read_file(json_backup_path(store))));
  EXPECT_THAT(folder_names(dir.path()), ElementsAre("store.json", "store.json.bak"));
}

TEST(JsonBackupPath, AppendsToTheFileName) {
  EXPECT_EQ(json_backup_path("/data/settings.json"), fs::path("/data/settings.json.bak"));
  EXPECT_EQ(json_backup_path("settings.json"), fs::path("settings.json.bak"));
  // A name that is not UTF-8 gets U+FFFD in the sibling's name.
  EXPECT_EQ(json_backup_path("/data/a\xFF"
                             "b.json"),
            fs::path("/data/a\xEF\xBF\xBD"
                     "b.json.bak"));
}

// ---- Loading ---------------------------------------------------------------------------------

TEST(LoadJsonStore, MissingFileIsSilent) {
  TempDir dir;
  LogCapture logs;
  auto loaded = load_json_store<Prefs>(dir / "store.json", kFast);
  EXPECT_FALSE(loaded.value);
  EXPECT_FALSE(loaded.notice);
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LoadJsonStore, ReadsAGoodFile) {
  TempDir dir;
  write_file(dir / "store.json", R"({"auto_connect": false, "other": 1})");
  LogCapture logs;
  auto loaded = load_json_store<Prefs>(dir / "store.json", kFast);
  ASSERT_TRUE(loaded.value);
  EXPECT_FALSE(loaded.value->auto_connect);
  EXPECT_FALSE(loaded.notice);
  EXPECT_TRUE(warnings(logs).empty());
}

// An editor that writes a byte-order mark before the text made the store unreadable: set aside,
// and the store's content gone (the handle of settings.json, every custom game).
TEST(LoadJsonStore, AByteOrderMarkMadeTheStoreUnreadable) {
  const std::string mark = "\xEF\xBB\xBF";
  TempDir dir;
  const fs::path store = dir / "store.json";
  write_file(store, mark + R"({"force_send": ["mc"]})");
  LogCapture logs;
  auto loaded = load_json_store<Prefs>(store, kFast);
  ASSERT_TRUE(loaded.value);
  EXPECT_THAT(loaded.value->force_send, ElementsAre("mc"));
  EXPECT_FALSE(loaded.notice);
  EXPECT_TRUE(warnings(logs).empty());
  EXPECT_EQ(read_file(store), mark + R"({"force_send": ["mc"]})") << "left as it is";

  // Replaced by a save, it is kept as the backup like any readable version.
  ASSERT_TRUE(save_json_file(store, R"({"force_send": []})"));
  EXPECT_EQ(read_file(json_backup_path(store)), mark + R"({"force_send": ["mc"]})");

  // A backup that begins with one is taken back too.
  write_file(store, "{ damaged");
  auto recovered = load_json_value(store, kFast);
  ASSERT_TRUE(recovered.value);
  EXPECT_EQ(json::to_compact(*recovered.value), R"({"force_send":["mc"]})");
  EXPECT_TRUE(recovered.from_backup);
}

// A store written only when the user edits it had no backup after its first edit: damaged, the
// feature started over from nothing. A store read cleanly leaves a last good copy behind.
TEST(LoadJsonStore, AStoreWrittenOnceHadNoBackupToBeTakenBackFrom) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  const fs::path backup = json_backup_path(store);
  ASSERT_TRUE(save_json_file(store, R"({"force_send": ["mc"]})"));
  ASSERT_FALSE(fs::exists(backup));

  auto loaded = load_json_store<Prefs>(store, kFast);
  ASSERT_TRUE(loaded.value);
  EXPECT_FALSE(loaded.notice);
  EXPECT_EQ(read_file(backup), R"({"force_send": ["mc"]})");

  write_file(store, R"({"force_send": ["mc")");
  auto recovered = load_json_store<Prefs>(store, kFast);
  ASSERT_TRUE(recovered.value);
  EXPECT_THAT(recovered.value->force_send, ElementsAre("mc"));
  EXPECT_TRUE(recovered.from_backup);
}

// The copy is made only when the backup is missing or older than the store: after the store's own
// saves the backup keeps the version the last save replaced; after an outside change it is
// brought up to the store. A private store gets a private copy.
TEST(LoadJsonStore, TheLastGoodCopyIsWrittenOnlyWhenTheBackupIsMissingOrOlder) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  const fs::path backup = json_backup_path(store);
  for (bool written_here : {true, false}) {
    SCOPED_TRACE(written_here ? "saved by this process" : "saved by another process");
    ASSERT_TRUE(save_json_file(store, R"({"v": 1})"));
    if (!written_here) write_file(store, R"({"v": 1})");
    ASSERT_TRUE(save_json_file(store, R"({"v": 2})"));
    ASSERT_EQ(read_file(backup), R"({"v": 1})");
    ASSERT_TRUE(load_json_value(store, kFast).value);
    EXPECT_EQ(read_file(backup), R"({"v": 1})") << "the backup is the newer file";
  }

  // Changed by hand after the last save: the backup no longer follows the store.
  fs::last_write_time(backup, fs::last_write_time(store) - std::chrono::hours(1));
  write_file(store, R"({"v": 3})");
  fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(load_json_value(store, kFast).value);
  EXPECT_EQ(read_file(backup), R"({"v": 3})");
  EXPECT_EQ(fs::status(backup).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_THAT(folder_names(dir.path()), ElementsAre("store.json", "store.json.bak"));
}

// "zeza.json était illisible" three times at start-up did not say which feature lost what: the
// notices name the feature and the file's folder when the store gives them.
TEST(LoadJsonStore, NoticesNameTheFeatureAndTheFolderOfTheStore) {
  struct Case {
    const char* name;
    bool folder;                        // a folder in the file's place, else a damaged file
    std::optional<std::string> backup;  // its text; none: no backup
    std::string expected;               // the notice, the set-aside seconds as "N"
  };
  const std::vector<Case> cases = {
      {"backup taken back", false, "{}",
       "Tapotages : le fichier taps/zeza.json était illisible : sa version précédente a été reprise (le fichier "
       "abîmé est mis de côté)."},
      {"no backup", false, std::nullopt,
       "Tapotages : le fichier taps/zeza.json était illisible : il a été mis de côté (zeza.json.bak-N) et remplacé "
       "par un fichier vide."},
      {"a backup that does not read", false, "{",
       "Tapotages : le fichier taps/zeza.json était illisible : il a été mis de côté (zeza.json.bak-N) et remplacé "
       "par un fichier vide. Sa copie de secours taps/zeza.json.bak n'a pas pu être lue : elle a été mise de côté "
       "(zeza.json.bak-N)."},
      // Logged at the start as an unreadable « fichier », a folder is named for what it is.
      {"a folder, backup taken back", true, "{}",
       "Tapotages : un dossier occupait la place du fichier taps/zeza.json : sa version précédente a été reprise (le "
       "dossier est mis de côté)."},
      {"a folder, no backup", true, std::nullopt,
       "Tapotages : un dossier occupait la place du fichier taps/zeza.json : il a été mis de côté (zeza.json.bak-N) "
       "et remplacé par un fichier vide."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path store = dir / "taps" / "zeza.json";
    if (c.folder) {
      write_file(store / "notes.txt", "à moi");
    } else {
      write_file(store, "{");
    }
    if (c.backup) write_file(json_backup_path(store), *c.backup);
    LoadOptions options = kFast;
    options.label = {.feature = "Tapotages", .shown_name = "taps/zeza.json"};
    auto loaded = load_json_value(store, options);
    ASSERT_TRUE(loaded.notice);
    EXPECT_EQ(std::regex_replace(*loaded.notice, std::regex("\\.bak-[0-9]+(-[0-9]+)?"), ".bak-N"), c.expected);
  }
  // Without a feature, the notice begins with a capital.
  TempDir dir;
  write_file(dir / "store.json" / "notes.txt", "à moi");
  EXPECT_THAT(load_json_value(dir / "store.json", kFast).notice,
              ::testing::Optional(::testing::StartsWith("Un dossier occupait la place du fichier store.json : ")));
}

TEST(LoadJsonStore, DamagedFileWithGoodBackupTakesTheBackup) {
  struct Case {
    const char* name;
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "syntax error at line 1 column 1"},
      {"comment", "{} // note", "extra data at line 1 column 4"},
      {"text after the document", "{\"auto_connect\": true} x", "extra data at line 1 column 24"},
      {"wrong kind", "{\"auto_connect\": null}", "auto_connect : il faut vrai ou faux, pas une valeur vide"},
      {"not UTF-8", "{\"force_send\": [\"\xFF\"]}", "syntax error at line 1 column 18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path store = dir / "store.json";
    write_file(store, c.text);
    write_file(json_backup_path(store), R"({"force_send": ["mc"]})");
    LogCapture logs;

    auto loaded = load_json_store<Prefs>(store, kFast);

    ASSERT_TRUE(loaded.value);
    EXPECT_THAT(loaded.value->force_send, ElementsAre("mc"));
    EXPECT_EQ(
        loaded.notice,
        "Le fichier store.json était illisible : sa version précédente a été reprise (le fichier abîmé est mis de "
        "côté).");
    const fs::path aside = set_aside_file(dir.path());
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(read_file(aside), c.text);
    EXPECT_THAT(folder_names(dir.path()), ElementsAre("store.json.bak", "store.json.bak-N"));
    EXPECT_THAT(warnings(logs), ElementsAre(fmt::format("{} set aside ({}); moved=true as {}", store.string(), c.reason,
                                                        aside.string()),
                                            fmt::format("{} illisible : version précédente reprise", store.string())));
  }
}

// A backup that could not be taken back was left to the next saves, which replaced it unseen, and
// the notice said nothing of it: it is set aside too, and named.
TEST(LoadJsonStore, DamagedFileWithoutUsableBackupGivesTheSetAsideNotice) {
  struct Case {
    const char* name;
    std::optional<std::string> backup;  // its text; none: no backup
    std::error_code read_error;         // how reading the backup fails, if it does
    std::string notice_end;             // after the set-aside sentence, the seconds as "N"
    std::vector<std::string> logged;    // the warnings, the seconds as "N"
  };
  const std::string store_aside = "set aside (incomplete JSON at line 1 column 2); moved=true as DIR/store.json.bak-N";
  const std::vector<Case> cases = {
      {"no backup", std::nullopt, {}, "", {store_aside}},
      {"damaged backup",
       "[1,]",
       {},
       " Sa copie de secours store.json.bak n'a pas pu être lue : elle a été mise de côté (store.json.bak-N).",
       {store_aside,
        "La copie de secours DIR/store.json.bak n'a pas pu être lue (syntax error at line 1 column 4) : "
        "elle a été mise de côté (store.json.bak-N)."}},
      {"a backup that fails to read",
       R"({"auto_connect": false})",
       std::make_error_code(std::errc::permission_denied),
       " Sa copie de secours store.json.bak n'a pas pu être lue : elle a été mise de côté (store.json.bak-N).",
       {store_aside,
        "La copie de secours DIR/store.json.bak n'a pas pu être lue (accès refusé) : elle a été mise de "
        "côté (store.json.bak-N)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path store = dir / "store.json";
    write_file(store, "{");
    if (c.backup) write_file(json_backup_path(store), *c.backup);
    LogCapture logs;

    StoreLoad<Prefs> loaded;
    {
      std::optional<files::ReadFailureForTesting> failing;
      if (c.read_error) failing.emplace(json_backup_path(store), c.read_error);
      loaded = load_json_store<Prefs>(store, kFast);
    }

    EXPECT_FALSE(loaded.value);
    const fs::path aside = set_aside_file(dir.path());
    ASSERT_FALSE(aside.empty());
    const std::regex seconds("\\.bak-[0-9]+(-[0-9]+)?");
    EXPECT_EQ(std::regex_replace(loaded.notice.value_or(""), seconds, ".bak-N"),
              "Le fichier store.json était illisible : il a été mis de côté (store.json.bak-N) et remplacé par un "
              "fichier vide." +
                  c.notice_end);
    EXPECT_FALSE(fs::exists(store));
    EXPECT_FALSE(fs::exists(json_backup_path(store)));
    EXPECT_EQ(read_file(aside), "{");
    std::vector<std::string> logged;
    for (const std::string& line : warnings(logs)) {
      std::string shown = std::regex_replace(line, seconds, ".bak-N");
      for (auto at = shown.find(dir.path().string()); at != std::string::npos; at = shown.find(dir.path().string()))
        shown.replace(at, dir.path().string().size(), "DIR");
      logged.push_back(shown.substr(shown.starts_with("DIR/store.json ") ? 15 : 0));
    }
    EXPECT_EQ(logged, c.logged);
    if (c.backup) {
      std::vector<std::string> kept;
      for (const auto& entry : fs::directory_iterator(dir.path())) kept.push_back(read_file(entry.path()));
      EXPECT_THAT(kept, ::testing::Contains(*c.backup)) << "the backup's bytes are kept";
    }
  }
}

// A folder in a store's place beside a backup that does not read: the folder, set aside first,
// took the set-aside name the backup then needed, and the backup stayed, « elle risque d'être
// remplacée à la prochaine sauvegarde », to be said unreadable again at the next start. Both go
// aside at the first start, which says so, and the next one finds nothing to say.
TEST(LoadJsonStore, AFolderInTheStoresPlaceAndItsUnreadableBackupAreBothSetAsideAtOnce) {
  for (const bool backup_damaged : {true, false}) {
    SCOPED_TRACE(backup_damaged ? "damaged backup" : "a backup that fails to read");
    TempDir dir;
    const fs::path store = dir / "store.json";
    write_file(store / "notes.txt", "à moi");
    write_file(json_backup_path(store), backup_damaged ? "[1," : R"({"auto_connect": false})");
    StoreLoad<Prefs> first;
    {
      std::optional<files::ReadFailureForTesting> failing;
      if (!backup_damaged) {
        failing.emplace(json_backup_path(store), std::make_error_code(std::errc::permission_denied),
                        files::ReadFailureHolds::for_the_file_there);
      }
      first = load_json_store<Prefs>(store, kFast);
    }
    EXPECT_FALSE(first.value);
    ASSERT_TRUE(first.notice);
    EXPECT_NE(first.notice->find("Un dossier occupait la place du fichier store.json"), std::string::npos)
        << *first.notice;
    EXPECT_NE(first.notice->find("Sa copie de secours store.json.bak n'a pas pu être lue : elle a été mise de côté"),
              std::string::npos)
        << *first.notice;
    EXPECT_EQ(first.notice->find("risque"), std::string::npos) << *first.notice;
    EXPECT_FALSE(fs::exists(store));
    EXPECT_FALSE(fs::exists(json_backup_path(store)));
    // Nothing is lost: the folder and the backup's bytes are both kept under set-aside names.
    int folders = 0;
    int files_kept = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (!is_set_aside_name("store.json", entry.path().filename().string())) continue;
      if (fs::is_directory(entry.path())) {
        ++folders;
        EXPECT_EQ(read_file(entry.path() / "notes.txt"), "à moi");
      } else {
        ++files_kept;
      }
    }
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(files_kept, 1);

    const StoreLoad<Prefs> next = load_json_store<Prefs>(store, kFast);
    EXPECT_FALSE(next.notice) << *next.notice;
  }
}

TEST(LoadJsonStore, DuplicateKeysAreRefusedOnlyWhenAsked) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  write_file(store, R"({"auto_connect": false, "auto_connect": true})");
  auto lenient = load_json_store<Prefs>(store, kFast);
  ASSERT_TRUE(lenient.value);
  EXPECT_TRUE(lenient.value->auto_connect);

  LogCapture logs;
  LoadOptions strict = kFast;
  strict.reject_duplicate_keys = true;
  auto refused = load_json_store<Prefs>(store, strict);
  EXPECT_FALSE(refused.value);
  EXPECT_TRUE(refused.notice);
  // Its backup, the copy of the lenient load, repeats the key too: it is set aside as well.
  EXPECT_THAT(warnings(logs),
              ElementsAre(HasSubstr("set aside (duplicate key \"auto_connect\" at line 1 column 38)"),
                          HasSubstr("store.json.bak n'a pas pu être lue (duplicate key \"auto_connect\" at line 1 "
                                    "column 38) : elle a été mise de côté")));
}

// A list store gets its document with the keys its elements repeat (its reader passes over those
// elements alone); a file holding anything but a list is damaged, and its backup list taken back.
TEST(LoadArrayStore, AListIsReadWithItsRepeatedKeysAndAnythingElseIsSetAside) {
  {
    TempDir dir;
    const fs::path store = dir / "store.json";
    write_file(store,
               "\xEF\xBB\xBF"
               R"([{"id": "a"}, {"id": "b", "id": "c"}])");
    auto loaded = load_array_store(store, kFast);
    ASSERT_TRUE(loaded.value);
    EXPECT_EQ(json::to_compact(loaded.value->value), R"([{"id":"a"},{"id":"c"}])");
    EXPECT_THAT(loaded.value->repeated, ElementsAre("/1/id"));
    EXPECT_FALSE(loaded.notice);
  }
  for (bool with_backup : {false, true}) {
    SCOPED_TRACE(with_backup ? "backup" : "no backup");
    TempDir dir;
    const fs::path store = dir / "store.json";
    write_file(store, R"({"id": "a"})");
    if (with_backup) write_file(json_backup_path(store), R"([{"id": "b"}])");
    LogCapture logs;

    auto loaded = load_array_store(store, kFast);

    EXPECT_EQ(loaded.value.has_value(), with_backup);
    if (with_backup) {
      EXPECT_EQ(json::to_compact(loaded.value->value), R"([{"id":"b"}])");
    }
    EXPECT_EQ(loaded.from_backup, with_backup);
    EXPECT_TRUE(loaded.notice);
    EXPECT_EQ(read_file(set_aside_file(dir.path())), R"({"id": "a"})");
    EXPECT_THAT(warnings(logs), ::testing::Contains(HasSubstr("set aside (liste attendue); moved=true")));
  }
}

// A store that exists but cannot be read takes the damaged-file path with the system's reason.
// (A folder in its place fails to read even for root, unlike a file without permissions.)
TEST(LoadJsonStore, UnreadableFileFollowsTheDamagedPath) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  fs::create_directories(store);
  write_file(json_backup_path(store), "{}");
  LogCapture logs;

  auto loaded = load_json_value(store, kFast);

  ASSERT_TRUE(loaded.value);
  EXPECT_EQ(json::to_compact(*loaded.value), "{}");
  EXPECT_THAT(loaded.notice, ::testing::Optional(HasSubstr("sa version précédente a été reprise")));
  EXPECT_THAT(warnings(logs), ElementsAre(HasSubstr("set aside (un dossier occupe la place du fichier); moved=true"),
                                          HasSubstr("illisible : version précédente reprise")));
  EXPECT_FALSE(fs::exists(store));
}

// A store that failed to read and could not be set aside keeps the user's bytes: the saves are
// refused with a French reason until the file is gone, and a later load that reads it lifts that.
TEST(SaveJsonFile, RefusesToWriteOverAFileThatFailedToReadAndStayedInPlace) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  write_file(store, R"({"auto_connect": false})");
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  for (auto s = now.count() - 2; s < now.count() + 60; ++s)
    write_file(dir / fmt::format("store.json.bak-{}", s) / "x", "");
  {
    files::ReadFailureForTesting failing(store);
    LogCapture logs;
    auto loaded = load_json_store<Prefs>(store, kFast);
    EXPECT_FALSE(loaded.value);
    EXPECT_THAT(loaded.notice, ::testing::Optional(HasSubstr("conservé tel quel et ne sera pas remplacé")));
  }
  auto refused = save_json_file(store, "{}");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), make_error_code(StoreFileErrc::unread_file_kept));
  EXPECT_THAT(refused.error().message(), HasSubstr("n'est pas remplacé"));
  EXPECT_EQ(read_file(store), R"({"auto_connect": false})");

  // Read again (the disk recovered): saves go on as usual.
  auto again = load_json_store<Prefs>(store, kFast);
  ASSERT_TRUE(again.value);
  EXPECT_FALSE(again.value->auto_connect);
  EXPECT_TRUE(save_json_file(store, "{}"));
  EXPECT_EQ(read_file(store), "{}");

  // Gone (moved away by the user): the next save writes a new file.
  {
    files::ReadFailureForTesting failing(store);
    (void)load_json_store<Prefs>(store, kFast);
  }
  fs::remove(store);
  EXPECT_TRUE(save_json_file(store, "[]"));
  EXPECT_EQ(read_file(store), "[]");
}

// A store file that a save could not read (its access rights refuse it: a copy put back with the
// wrong rights, a chmod by another program) was replaced without a trace, and a folder made in its
// place answered « Is a directory ». The file that cannot be read is set aside under a second name
// before the new text takes the store's name, or, when no name is free, the save is refused and the
// file stays; a folder stays as it is. The answers and the log lines are French, and once the path
// is usable again the next save writes the store.
TEST(SaveJsonFile, StopFaultAStoreThatCouldNotBeReadWasReplacedUnseen) {
  const std::string original = R"({"auto_connect": false})";
  struct Case {
    const char* name;
    std::error_code read_error;  // how reading the file fails; none: a folder is in its place
    bool names_taken = false;    // every set-aside name is a folder
    const char* answer;          // the save's message(); empty: the save succeeds
    const char* log;             // a French warning holds it
  };
  const Case cases[] = {
      {"access rights", std::make_error_code(std::errc::permission_denied), false, "",
       "Le fichier store.json n'a pas pu être lu (accès refusé) : il a été mis de côté (store.json.bak-N) avant "
       "d'être remplacé."},
      {"a disk error", std::make_error_code(std::errc::io_error), false, "",
       "Le fichier store.json n'a pas pu être lu (erreur de lecture ou d'écriture du disque) : il a été mis de côté "
       "(store.json.bak-N) avant d'être remplacé."},
      {"access rights, no set-aside name free", std::make_error_code(std::errc::permission_denied), true,
       "le fichier en place n'a pas pu être lu ni être mis de côté : il est conservé tel quel et n'est pas remplacé",
       "Le fichier store.json n'a pas pu être lu (accès refusé) ni être mis de côté (le nom est déjà pris) : il est "
       "conservé "
       "tel quel et n'est pas remplacé."},
      {"a folder in its place", {}, false, "un dossier occupe la place du fichier", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path store = dir / "store.json";
    if (c.read_error) {
      write_file(store, original);  // by another program: this process never saw it
    } else {
      write_file(store / "notes.txt", "à moi");
    }
    if (c.names_taken) {
      const auto now =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
      for (auto s = now.count() - 2; s < now.count() + 60; ++s)
        write_file(dir / fmt::format("store.json.bak-{}", s) / "x", "");
    }
    LogCapture logs;
    std::expected<void, std::error_code> saved;
    {
      std::optional<files::ReadFailureForTesting> failing;
      if (c.read_error) failing.emplace(store, c.read_error);
      saved = save_json_file(store, R"({"v": 1})");
    }
    std::vector<std::string> french;
    for (const std::string& line : warnings(logs)) {
      if (line.starts_with("Le fichier")) french.push_back(std::regex_replace(line, std::regex("-[0-9]+"), "-N"));
    }
    EXPECT_FALSE(fs::exists(dir / "store.json.tmp"));
    if (std::string_view(c.answer).empty()) {
      ASSERT_TRUE(saved) << saved.error().message();
      EXPECT_EQ(read_file(store), R"({"v": 1})");
      const fs::path aside = set_aside_file(dir.path());
      ASSERT_FALSE(aside.empty());
      EXPECT_EQ(read_file(aside), original);
    } else {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().message(), c.answer);
      if (c.read_error) {
        EXPECT_EQ(read_file(store), original);
      } else {
        EXPECT_EQ(saved.error(), std::errc::is_a_directory);
        EXPECT_EQ(read_file(store / "notes.txt"), "à moi");
      }
    }
    if (c.log) {
      EXPECT_THAT(french, ElementsAre(c.log));
    } else {
      EXPECT_TRUE(french.empty());
    }

    // Usable again (the rights given back, the folder moved away by its owner): the next save
    // writes the store, and what was set aside stays.
    if (!c.read_error) fs::rename(store, dir / "moved away");
    ASSERT_TRUE(save_json_file(store, R"({"v": 2})"));
    EXPECT_EQ(read_file(store), R"({"v": 2})");
    if (c.read_error && !c.names_taken) {
      EXPECT_EQ(read_file(set_aside_file(dir.path())), original);
    }
  }
}

// Runs `operation` in a child process that gives up root first when it has it (root reads every
// file whatever its rights): the child's status is 0 when `operation` holds.
template <class Operation>
[[noreturn]] void run_without_root(Operation operation) {
  if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
    std::_Exit(100);
  }
  std::_Exit(operation() ? 0 : 1);
}

// The same with the system's own refusal, as the streamer meets it: a store whose rights refuse
// every read (chmod 000) is set aside at a load and at a save, with its bytes and its rights.
TEST(SaveJsonFile, AStoreWhoseRightsRefuseReadingIsSetAsideWithItsBytes) {
  TempDir dir;
  const std::string original = R"({"auto_connect": false})";
  for (const char* name : {"loaded.json", "saved.json"}) {
    write_file(dir / name, original);
    fs::permissions(dir / name, fs::perms::none);
  }
  if (::geteuid() == 0) {
    // The child without root works in the folder as its owner.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  }

  EXPECT_EXIT(run_without_root([&] {
                auto loaded = load_json_store<Prefs>(dir / "loaded.json", kFast);
                return !loaded.value && loaded.notice && loaded.notice->find("mis de côté") != std::string::npos &&
                       save_json_file(dir / "loaded.json", "{}").has_value();
              }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(run_without_root([&] { return save_json_file(dir / "saved.json", "{}").has_value(); }),
              ::testing::ExitedWithCode(0), "");

  for (const char* name : {"loaded.json", "saved.json"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(dir / name), "{}");
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (is_set_aside_name(name, entry.path().filename().string())) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::status(aside[0]).permissions() & fs::perms::all, fs::perms::none) << "kept as it was";
    fs::permissions(aside[0], fs::perms::owner_read);
    EXPECT_EQ(read_file(aside[0]), original);
  }
}

// A store made unreadable (chmod 000) after this process saved or read it still showed the size and
// time the process had noted, and the next save linked it as the backup unseen: nothing set aside,
// no log line, and a backup nobody could read, so that once the store was cut the start gave the
// defaults and said nothing of the backup. It is set aside with its bytes and rights, the backup
// stays the last version that reads and the start takes it back; a backup made unreadable is set
// aside at the start, which says so.
TEST(SaveJsonFile, AStoreMadeUnreadableAfterThisProcessWroteOrReadItIsSetAsideNotKeptAsTheBackup) {
  TempDir dir;
  const std::string v1 = R"({"auto_connect": false})";
  const std::string v2 = R"({"force_send": ["v2"]})";
  const std::string v3 = R"({"force_send": ["v3"]})";
  write_file(dir / "read.json", v1);
  write_file(dir / "start.json", "{ cut");
  write_file(dir / "start.json.bak", v1);
  fs::permissions(dir / "start.json.bak", fs::perms::none);
  if (::geteuid() == 0) {
    for (const auto& entry : fs::directory_iterator(dir.path()))
      ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  }

  EXPECT_EXIT(run_without_root([&] {
                const auto failed = [](const char* step) {
                  std::fprintf(stderr, "failed: %s\n", step);
                  return false;
                };
                const fs::path saved = dir / "saved.json";
                const fs::path read = dir / "read.json";
                if (!save_json_file(saved, v1) || !save_json_file(saved, v2)) return failed("the first saves");
                if (!load_json_store<Prefs>(read, kFast).value) return failed("the load");
                for (const fs::path& path : {saved, read}) {
                  fs::permissions(path, fs::perms::none);
                  if (!save_json_file(path, v3)) return failed("the save over the unreadable file");
                }
                // Cut: the next start takes back the backup, the version before the unreadable one.
                for (const fs::path& path : {saved, read}) {
                  write_file(path, "{ cut");
                  auto again = load_json_store<Prefs>(path, kFast);
                  if (!again.from_backup || !again.value || again.value->auto_connect) return failed("the backup");
                }
                auto start = load_json_store<Prefs>(dir / "start.json", kFast);
                if (start.value || !start.notice ||
                    !std::regex_search(*start.notice,
                                       std::regex(" Sa copie de secours start\\.json\\.bak n'a pas pu être lue : "
                                                  "elle a été mise de côté \\(start\\.json\\.bak-[0-9-]+\\)\\.$"))) {
                  return failed(start.notice.value_or("no notice").c_str());
                }
                return true;
              }),
              ::testing::ExitedWithCode(0), "");

  // Each unreadable file is set aside as it was, its bytes and its rights; every backup reads.
  const std::map<std::string, std::string> unreadable = {{"saved.json", v2}, {"read.json", v1}, {"start.json", v1}};
  for (const auto& [name, bytes] : unreadable) {
    SCOPED_TRACE(name);
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (is_set_aside_name(name, entry.path().filename().string()) &&
          (fs::status(entry).permissions() & fs::perms::all) == fs::perms::none) {
        kept.push_back(entry.path());
      }
    }
    ASSERT_EQ(kept.size(), 1u);
    fs::permissions(kept[0], fs::perms::owner_read);
    EXPECT_EQ(read_file(kept[0]), bytes);
    if (name != "start.json") {
      EXPECT_NE(fs::status(dir / (name + ".bak")).permissions() & fs::perms::owner_read, fs::perms::none);
    }
  }
}

// A store held for a moment by another program is read again before it counts as unreadable.
TEST(LoadJsonStore, RetriesAReadThatFailsForAMoment) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  fs::create_directories(dir / "busy");
  write_file(dir / "good.json", R"({"auto_connect": false})");
  fs::create_symlink(dir / "busy", store);  // reading it fails like a locked file
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fs::create_symlink(dir / "good.json", dir / "next");
    fs::rename(dir / "next", store);  // one atomic step: the store never looks missing
  });
  LogCapture logs;
  auto loaded = load_json_store<Prefs>(store, {.read_retries = 50, .retry_delay = std::chrono::milliseconds(20)});
  release.join();
  ASSERT_TRUE(loaded.value);
  EXPECT_FALSE(loaded.value->auto_connect);
  EXPECT_FALSE(loaded.notice);
  EXPECT_TRUE(warnings(logs).empty());
}

// A folder in the store's place that cannot be set aside stays, and the notice names it a folder.
TEST(UnreadableFileNotice, WarnsWhenTheFileCannotBeSetAside) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  fs::create_directories(store);  // a folder cannot be copied as a file
  // Every name it could be moved to is a non-empty folder, so the rename fails too.
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  for (auto s = now.count(); s < now.count() + 30; ++s) write_file(dir / fmt::format("store.json.bak-{}", s) / "x", "");
  LogCapture logs;

  std::string notice = unreadable_file_notice(store, "raison");

  EXPECT_EQ(notice,
            "Un dossier occupe la place du fichier store.json et n'a pas pu être mis de côté : il est conservé tel "
            "quel et ne sera pas remplacé.");
  EXPECT_TRUE(fs::is_directory(store));
  EXPECT_THAT(warnings(logs),
              ElementsAre(::testing::MatchesRegex(
                  ".*/store\\.json set aside \\(raison\\); moved=false as .*/store\\.json\\.bak-[0-9]+")));
}

TEST(SetAsideUnreadableFile, NamesTheFileAfterTheCurrentSecond) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  write_file(store, "x");
  auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  SetAsideResult result = set_aside_unreadable_file(store, "r");
  auto after = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  EXPECT_EQ(result.file_name, "store.json");
  EXPECT_TRUE(result.moved);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(result.new_file_name, match, std::regex("store\\.json\\.bak-([0-9]+)")));
  long long seconds = std::stoll(match[1]);
  EXPECT_GE(seconds, before.count());
  EXPECT_LE(seconds, after.count());
  EXPECT_EQ(read_file(dir / result.new_file_name), "x");
}

// Two set-asides of one store within one second used the same name, and the second replaced the
// first (the copy made when the rename fails too): every set-aside file stays.
TEST(SetAsideUnreadableFile, ASecondSetAsideInTheSameSecondOverwroteTheFirst) {
  TempDir dir;
  const fs::path store = dir / "store.json";
  // The set-asides of the next seconds are already there, as a second one in the same second
  // finds the first.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  for (auto s = now.count(); s < now.count() + 30; ++s) write_file(dir / fmt::format("store.json.bak-{}", s), "first");
  write_file(dir / fmt::format("store.json.bak-{}-2", now.count()), "second");

  write_file(store, "third");
  SetAsideResult moved = set_aside_unreadable_file(store, "r");
  ASSERT_TRUE(moved.moved);
  EXPECT_THAT(moved.new_file_name, ::testing::MatchesRegex("store\\.json\\.bak-[0-9]+-[0-9]+"));
  EXPECT_EQ(read_file(dir / moved.new_file_name), "third");
  EXPECT_FALSE(fs::exists(store));

  write_file(store, "fourth");
  auto copied = copy_file_aside(store);
  ASSERT_TRUE(copied);
  EXPECT_NE(*copied, moved.new_file_name);
  EXPECT_EQ(read_file(dir / *copied), "fourth");
  EXPECT_EQ(read_file(store), "fourth") << "a copy leaves the file in place";

  EXPECT_EQ(read_file(dir / fmt::format("store.json.bak-{}-2", now.count())), "second");
  for (auto s = now.count(); s < now.count() + 30; ++s)
    EXPECT_EQ(read_file(dir / fmt::format("store.json.bak-{}", s)), "first");
}

TEST(SetAsideUnreadableFile, TellsItsNamesFromOtherFiles) {
  struct Case {
    const char* name;
    bool set_aside;
  };
  const Case cases[] = {
      {"store.json.bak-1700000000", true},  {"store.json.bak-1700000000-2", true},
      {"store.json.bak-0", true},           {"store.json.bak", false},
      {"store.json.bak-", false},           {"store.json.bak-17x", false},
      {"store.json.bak-1-", false},         {"store.json.bak-1-2-3", false},
      {"other.json.bak-1700000000", false}, {"store.json.bak.tmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_set_aside_name("store.json", c.name), c.set_aside) << c.name;
}

// ---- The store contract ----------------------------------------------------------------------

// The smallest store over jsonfile: a record loaded with load_json_store, written back when it
// came from the backup, saved with save_json_file.
struct PrefsStoreFile {
  struct Store {
    fs::path path;
    Prefs prefs;
  };

  static fs::path file_name() { return "prefs.json"; }
  static std::string sample_text() { return R"({"auto_connect": false, "force_send": ["mc"]})"; }
  static Store load(const fs::path& folder) {
    Store store{folder / file_name(), {}};
    auto loaded = load_json_store<Prefs>(store.path, kFast);
    if (loaded.value) store.prefs = std::move(*loaded.value);
    if (loaded.from_backup) save(store);
    return store;
  }
  static bool holds_defaults(const Store& store) { return store.prefs.auto_connect && store.prefs.force_send.empty(); }
  static bool holds_sample(const Store& store) {
    return !store.prefs.auto_connect && store.prefs.force_send == std::vector<std::string>{"mc"};
  }
  static void change_and_save(Store& store) {
    store.prefs.force_send.push_back("new");
    save(store);
  }
  static void save(const Store& store) { (void)save_json_file(store.path, json::to_pretty_json(store.prefs)); }
};

}  // namespace
}  // namespace trovalen::jsonfile

TROVALEN_STORE_FILE_CONTRACT(JsonFile, trovalen::jsonfile::PrefsStoreFile);
