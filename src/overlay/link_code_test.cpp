#include "overlay/link_code.h"

#include "async/runtime.h"
#include "base/files.h"
#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "overlay/link_names.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace trovalen::overlay {
namespace {

using trovalen::testing::LogCapture;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

TEST(LinkCode, CreatesSavesAndLogsOnlyTheFingerprint) {
  TempDir dir;
  LogCapture logs;
  LinkCode code;
  code.set_paths(dir.path());
  std::string first = code.load();
  EXPECT_TRUE(is_link_code(first));
  EXPECT_EQ(read_file(dir / "overlay-key.json"), "{\n  \"key\": \"" + first + "\"\n}");
  EXPECT_EQ(code.load(), first);
  auto created = logs.find(spdlog::level::info, "code secret des liens d'overlay : créé (");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_NE(created[0].message.find(link_code_fingerprint(first)), std::string::npos);
  for (const auto& line : logs.lines()) EXPECT_EQ(line.message.find(first), std::string::npos);

  // The next run reads the same code back.
  LinkCode next;
  next.set_paths(dir.path());
  EXPECT_EQ(next.load(), first);
  EXPECT_EQ(logs.find(spdlog::level::info, "code secret des liens d'overlay : lu (").size(), 1u);
}

TEST(LinkCode, ReplacesMalformedCodesAndKeepsValidOnesWithOtherMembers) {
  TempDir dir;
  std::string valid(40, 'a');
  struct Case {
    std::string file;
    bool kept;
  };
  std::vector<Case> cases = {
      {R"({"key": ")" + std::string(40, 'A') + R"("})", false},
      {R"({"key": ")" + std::string(39, 'a') + R"("})", false},
      {R"({"key": ")" + std::string(41, 'a') + R"("})", false},
      {R"({"key": ")" + valid + R"(", "other": 1})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(dir / "overlay-key.json", c.file);
    LinkCode code;
    code.set_paths(dir.path());
    std::string loaded = code.load();
    EXPECT_TRUE(is_link_code(loaded));
    EXPECT_EQ(loaded == valid, c.kept);
    EXPECT_EQ(read_file(dir / "overlay-key.json") == c.file, c.kept);
  }
}

TEST(LinkCode, ConcurrentFirstReadersShareOneCode) {
  TempDir dir;
  LinkCode code;
  code.set_paths(dir.path());
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = code.load(); });
  for (auto& thread : threads) thread.join();
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(LinkCode, RenewSavesAFreshCodeAndRedactsIt) {
  TempDir dir;
  LinkCode code;
  EXPECT_TRUE(is_link_code(code.load()));  // before the paths: kept in memory only
  EXPECT_FALSE(std::filesystem::exists(dir / "overlay-key.json"));
  code.set_paths(dir.path());
  std::string first = code.load();
  ASSERT_TRUE(code.renew());
  std::string second = code.load();
  EXPECT_NE(first, second);
  EXPECT_NE(read_file(dir / "overlay-key.json").find(second), std::string::npos);
  EXPECT_FALSE(code.matches(first));
  EXPECT_TRUE(code.matches(second));
  EXPECT_FALSE(code.matches(second.substr(0, 39)));
  EXPECT_EQ(code.redact("a" + second + "/" + second), "a…/…");
  EXPECT_EQ(link_code_fingerprint("x").size(), 6u);
}

TEST(LinkCode, AFailedRenewKeepsTheCodeInForce) {
  TempDir dir;
  LinkCode code;
  write_file(dir / "not-a-folder", "x");
  code.set_paths(dir / "not-a-folder");
  std::string first = code.load();
  EXPECT_FALSE(code.renew());
  EXPECT_EQ(code.load(), first);
}

// A backup holding a code the streamer replaced brought that revoked code back the day the key
// file went missing. A renewal leaves the new code in both files; a backup left holding another
// one (by an earlier version's renewal, or by a renewal stopped once the file held the new code)
// is brought up to the code in force by the next start that reads the file cleanly.
TEST(LinkCode, NoStartTakesBackACodeOlderThanTheLastRenewal) {
  namespace fs = std::filesystem;
  const std::string old_code(40, 'a');
  const std::string new_code(40, 'b');
  const auto text = [](const std::string& code) { return "{\n  \"key\": \"" + code + "\"\n}"; };
  // The backup as a renewal or a start writes it: the code, and the mark that says the record of
  // replaced codes is kept beside it.
  const auto backup_text = [](const std::string& code) {
    return "{\n  \"key\": \"" + code + "\",\n  \"revoked_record\": true\n}";
  };
  struct Case {
    const char* name;
    // Leaves the folder as that renewal did; gives the code the renewal meant to put in force.
    std::function<std::string(const fs::path& folder)> renew;
    bool clean_start_between;
  };
  const Case cases[] = {
      {"a renewal",
       [&](const fs::path& folder) {
         LinkCode code;
         code.set_paths(folder);
         write_file(folder / "overlay-key.json", text(old_code));
         write_file(folder / "overlay-key.json.bak", text(old_code));
         EXPECT_EQ(code.load(), old_code);
         EXPECT_TRUE(code.renew());
         // Right after it, with no start between.
         EXPECT_EQ(read_file(folder / "overlay-key.json.bak"), backup_text(code.load()));
         return code.load();
       },
       false},
      {"a renewal of an earlier version",
       [&](const fs::path& folder) {
         write_file(folder / "overlay-key.json", text(new_code));
         write_file(folder / "overlay-key.json.bak", text(old_code));
         return new_code;
       },
       true},
      {"a renewal stopped once the file held the new code",
       [&](const fs::path& folder) {
         write_file(folder / "overlay-key.json", text(old_code));
         LinkCode code;
         code.set_paths(folder);
         EXPECT_EQ(code.load(), old_code);
         {
           jsonfile::SaveStopForTesting stop(folder / "overlay-key.json", jsonfile::SaveStep::committed);
           EXPECT_FALSE(code.renew());
         }
         const std::string written = read_file(folder / "overlay-key.json");
         EXPECT_EQ(written.find(old_code), std::string::npos);
         EXPECT_NE(read_file(folder / "overlay-key.json.bak").find(old_code), std::string::npos);
         return written.substr(written.find(": \"") + 3, 40);
       },
       true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name;
    fs::create_directories(folder);
    const std::string renewed = c.renew(folder);
    ASSERT_TRUE(is_link_code(renewed));
    ASSERT_NE(renewed, old_code);
    if (c.clean_start_between) {
      LinkCode clean;
      clean.set_paths(folder);
      EXPECT_FALSE(clean.load_for_start());
      EXPECT_EQ(clean.load(), renewed);
    }
    EXPECT_EQ(read_file(folder / "overlay-key.json.bak"), backup_text(renewed)) << "the backup holds the code in force";

    fs::remove(folder / "overlay-key.json");
    LinkCode lost;
    lost.set_paths(folder);
    const auto notice = lost.load_for_start();
    EXPECT_EQ(lost.load(), renewed) << "the revoked code came back";
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("tes liens d'overlay restent valables"), std::string::npos) << *notice;
  }
}

// A backup that a renewal cannot write (the disk full) must not stay on the old code: it goes.
TEST(LinkCode, ARenewalWhoseBackupCannotBeWrittenLeavesNoOldCodeBehind) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string old_code(40, 'a');
  write_file(dir / "overlay-key.json", "{\n  \"key\": \"" + old_code + "\"\n}");
  write_file(dir / "overlay-key.json.bak", "{\n  \"key\": \"" + old_code + "\"\n}");
  LogCapture logs;
  LinkCode code;
  code.set_paths(dir.path());
  ASSERT_EQ(code.load(), old_code);
  {
    files::WriteFailureForTesting full(dir / "overlay-key.json.bak.tmp",
                                       std::make_error_code(std::errc::no_space_on_device));
    ASSERT_TRUE(code.renew());
  }
  EXPECT_NE(code.load(), old_code);
  EXPECT_FALSE(fs::exists(dir / "overlay-key.json.bak"));
  EXPECT_EQ(
      logs.find(spdlog::level::warn, "copie de secours non remplacée (plus de place sur le disque) : supprimée").size(),
      1u);
  // The file lost: a new code, never the revoked one.
  fs::remove(dir / "overlay-key.json");
  LinkCode lost;
  lost.set_paths(dir.path());
  EXPECT_NE(lost.load(), old_code);
}

// A backup that gives no code is no revoked code: a clean start leaves it as it is, for the
// take-back to set aside and name if it is ever needed.
TEST(LinkCode, ACleanStartLeavesABackupThatGivesNoCode) {
  TempDir dir;
  const std::string code(40, 'c');
  write_file(dir / "overlay-key.json", "{\n  \"key\": \"" + code + "\"\n}");
  write_file(dir / "overlay-key.json.bak", "{ damaged");
  LinkCode start;
  start.set_paths(dir.path());
  EXPECT_EQ(start.load(), code);
  EXPECT_EQ(read_file(dir / "overlay-key.json.bak"), "{ damaged");
}

// Every overlay link the streamer pasted carries the code: a start that cannot read the code's file
// and makes a new one breaks them all, and used to say nothing of it.
TEST(LinkCode, TheStartSaysWhenTheOverlayLinksChanged) {
  namespace fs = std::filesystem;
  const std::string code_a = "0123456789abcdef0123456789abcdef01234567";
  const std::string file_a = "{\n  \"key\": \"" + code_a + "\"\n}";
  const std::string changed = "Le code secret des liens d'overlay a changé : ";
  const std::string not_saved = "Le nouveau code n'a pas pu être enregistré";
  const std::string set_aside =
      "Le fichier overlay-key.json était illisible : il a été mis de côté (overlay-key.json.bak-";
  const std::string taken_back = "Le fichier overlay-key.json était illisible : sa version précédente a été reprise";
  const std::string missing = "Le fichier overlay-key.json manquait";
  const std::string backup_aside =
      "Sa copie de secours overlay-key.json.bak n'a pas pu être lue : elle a été mise de côté (overlay-key.json.bak-";
  struct Case {
    const char* name;
    std::optional<std::string> file;  // overlay-key.json's bytes; none: missing
    bool folder = false;              // a folder with a note in the file's place
    bool file_refused = false;        // the file's rights refuse reading it
    std::optional<std::string> backup;
    bool backup_refused = false;
    bool disk_full = false;           // nothing more can be written in the data folder
    bool kept = false;                // code_a stays in force
    std::vector<std::string> notice;  // what the start's notice says, in order; empty: no notice
  };
  const std::string damaged = "{ damaged";
  const Case cases[] = {
      {.name = "a first start", .notice = {}},
      {.name = "a file read cleanly", .file = file_a, .kept = true},
      {.name = "its rights refuse reading it, its backup reads",
       .file = file_a,
       .file_refused = true,
       .backup = file_a,
       .kept = true,
       .notice = {"Le fichier overlay-key.json était illisible : sa version précédente a été reprise"}},
      {.name = "its rights and its backup's refuse reading them",
       .file = file_a,
       .file_refused = true,
       .backup = file_a,
       .backup_refused = true,
       .notice = {"Le fichier overlay-key.json était illisible : il a été mis de côté (overlay-key.json.bak-",
                  "Sa copie de secours overlay-key.json.bak n'a pas pu être lue : elle a été mise de côté", changed}},
      {.name = "its rights refuse reading it, no backup",
       .file = file_a,
       .file_refused = true,
       .notice = {"Le fichier overlay-key.json était illisible : il a été mis de côté", changed}},
      {.name = "a folder in its place",
       .folder = true,
       .notice = {"Un dossier occupait la place du fichier overlay-key.json : il a été mis de côté", changed}},
      {.name = "a folder in its place, its backup reads",
       .folder = true,
       .backup = file_a,
       .kept = true,
       .notice = {"Un dossier occupait la place du fichier overlay-key.json : sa version précédente a été reprise"}},
      {.name = "a damaged text whose backup is damaged too",
       .file = damaged,
       .backup = "{ damaged too",
       .notice = {"Le fichier overlay-key.json était illisible : il a été mis de côté",
                  "Sa copie de secours overlay-key.json.bak n'a pas pu être lue", changed}},
      {.name = "a damaged text, and a disk that takes nothing more",
       .file = damaged,
       .disk_full = true,
       .notice = {"Le fichier overlay-key.json était illisible : il a été mis de côté", changed, not_saved}},
      // A file that reads but holds no code: the code in force before is lost all the same (its
      // links were made with it), so the streamer is told. It is set aside as a damaged file is,
      // and its backup's code taken back: it once wrote over the good backup instead.
      {.name = "uppercase digits",
       .file = R"({"key": ")" + std::string(40, 'A') + R"("})",
       .notice = {set_aside, changed}},
      {.name = "39 digits", .file = R"({"key": ")" + code_a.substr(1) + R"("})", .notice = {set_aside, changed}},
      {.name = "no key", .file = R"({"other": 1})", .notice = {set_aside, changed}},
      {.name = "a key that is no text", .file = R"({"key": 5})", .notice = {set_aside, changed}},
      {.name = "no object", .file = "[]", .notice = {set_aside, changed}},
      {.name = "no key, its backup holds the code",
       .file = R"({"other": 1})",
       .backup = file_a,
       .kept = true,
       .notice = {taken_back}},
      {.name = "a damaged text, its backup holds the code",
       .file = damaged,
       .backup = file_a,
       .kept = true,
       .notice = {taken_back}},
      {.name = "a damaged text, its backup holds no code",
       .file = damaged,
       .backup = R"({"key": 5})",
       .notice = {set_aside, backup_aside, changed}},
      // The file removed by hand, by a clean-up or a sync tool: its backup's code is the one the
      // pasted links carry. It once gave a new code without a word, and the backup, the last copy
      // of the old code, was written over by the new one.
      {.name = "missing, its backup holds the code",
       .backup = file_a,
       .kept = true,
       .notice = {missing + " : le code secret des liens d'overlay a été repris de sa copie de secours "
                            "overlay-key.json.bak"}},
      {.name = "missing, its backup damaged", .backup = damaged, .notice = {missing, backup_aside, changed}},
      {.name = "missing, its backup holds no code",
       .backup = R"({"key": ")" + code_a.substr(1) + R"("})",
       .notice = {missing, backup_aside, changed}},
      {.name = "missing, its backup's rights refuse reading it",
       .backup = file_a,
       .backup_refused = true,
       .notice = {missing, backup_aside, changed}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name;
    const fs::path path = folder / "overlay-key.json";
    const fs::path backup = folder / "overlay-key.json.bak";
    fs::create_directories(folder);
    if (c.file) write_file(path, *c.file);
    if (c.folder) write_file(path / "note.txt", "à moi");
    if (c.backup) write_file(backup, *c.backup);
    // Rights as a normal user meets them; root reads whatever they say, so the reads are made to
    // fail too, for that file only: what takes its place reads.
    if (c.file_refused) fs::permissions(path, fs::perms::none);
    std::optional<files::ReadFailureForTesting> file_refused, backup_refused;
    if (c.file_refused) {
      file_refused.emplace(path, std::make_error_code(std::errc::permission_denied),
                           files::ReadFailureHolds::for_the_file_there);
    }
    if (c.backup_refused) {
      backup_refused.emplace(backup, std::make_error_code(std::errc::permission_denied),
                             files::ReadFailureHolds::for_the_file_there);
    }
    std::optional<files::WriteFailureForTesting> full;
    if (c.disk_full) full.emplace(folder, std::make_error_code(std::errc::no_space_on_device));

    LogCapture logs;
    LinkCode code;
    code.set_paths(folder);
    const std::optional<std::string> notice = code.load_for_start();
    const std::string in_force = code.load();
    full.reset();
    file_refused.reset();
    backup_refused.reset();

    EXPECT_TRUE(is_link_code(in_force));
    EXPECT_EQ(in_force == code_a, c.kept);
    if (c.notice.empty()) {
      EXPECT_FALSE(notice) << *notice;
    } else {
      ASSERT_TRUE(notice);
      std::size_t at = 0;
      for (const std::string& part : c.notice) {
        auto found = notice->find(part, at);
        EXPECT_NE(found, std::string::npos) << "« " << part << " » after " << at << " in: " << *notice;
        if (found != std::string::npos) at = found + part.size();
      }
      const bool says_changed = notice->find(changed) != std::string::npos;
      EXPECT_EQ(says_changed, !c.kept) << *notice;
      EXPECT_EQ(notice->find(not_saved) != std::string::npos, c.disk_full) << *notice;
    }
    // The log names the code by its fingerprint, never in the clear.
    const std::string fingerprint_line =
        c.kept ? "code secret des liens d'overlay : lu (" + link_code_fingerprint(code_a) + ")"
               : "code secret des liens d'overlay : créé (" + link_code_fingerprint(in_force) + ")";
    if (!c.disk_full) {
      EXPECT_EQ(logs.find(spdlog::level::info, fingerprint_line).size(), 1u);
    }
    for (const auto& line : logs.lines()) {
      EXPECT_EQ(line.message.find(in_force), std::string::npos) << line.message;
      EXPECT_EQ(line.message.find(code_a), std::string::npos) << line.message;
    }

    // What could not be read is set aside whole: its bytes, its rights, a folder with its note.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (jsonfile::is_set_aside_name("overlay-key.json", entry.path().filename().string())) {
        aside.push_back(entry.path());
      }
    }
    std::vector<std::string> aside_bytes;
    int without_rights = 0;
    for (const auto& file : aside) {
      if (fs::is_directory(file)) {
        aside_bytes.push_back(read_file(file / "note.txt"));
        continue;
      }
      if ((fs::status(file).permissions() & fs::perms::all) == fs::perms::none) ++without_rights;
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
      aside_bytes.push_back(read_file(file));
    }
    EXPECT_EQ(without_rights, c.file_refused ? 1 : 0) << "the file set aside keeps its rights";
    // The file is set aside unless it was read cleanly; the backup, when it gave no code.
    const bool file_aside = c.folder || (c.file && (c.file != file_a || c.file_refused));
    const bool backup_aside_expected = c.backup && !c.kept;
    const auto is_aside = [&](const std::string& bytes) {
      return std::find(aside_bytes.begin(), aside_bytes.end(), bytes) != aside_bytes.end();
    };
    if (file_aside) {
      EXPECT_TRUE(is_aside(c.folder ? std::string("à moi") : *c.file)) << "set aside";
    }
    if (!file_aside && !backup_aside_expected) {
      EXPECT_TRUE(aside.empty());
    }
    // A backup is never written over unseen: it still holds the code in force, or it was set aside
    // whole, and the notice says so.
    if (backup_aside_expected) {
      EXPECT_TRUE(is_aside(*c.backup)) << "the backup set aside";
      EXPECT_NE(notice->find(backup_aside), std::string::npos) << *notice;
    } else if (c.backup) {
      EXPECT_EQ(read_file(backup), *c.backup) << "the backup that gave the code stays";
    }
    // The next start reads the code in force, and has nothing to say.
    if (!c.disk_full) {
      LinkCode next;
      next.set_paths(folder);
      const auto again = next.load_for_start();
      EXPECT_FALSE(again) << *again;
      EXPECT_EQ(next.load(), in_force);
    }
  }
}

namespace fs = std::filesystem;

std::string key_text(const std::string& code) { return "{\n  \"key\": \"" + code + "\"\n}"; }

const std::string kLinksChanged = "Le code secret des liens d'overlay a changé : ";

// A data folder copied back from a backup (which never holds the key files), or any folder with the
// program's stores and neither key file, started with a new code without a word, and every link
// pasted in the broadcasting software answered 404. A first install has no link to lose.
TEST(LinkCode, AFolderThatHeldStoresSaysItsLinksChangedWhenBothKeyFilesAreGone) {
  const std::string code(40, 'c');
  struct Case {
    const char* name;
    FolderAtStart folder;
    bool key_file;
    bool backup;
    bool changed;  // the start says the links changed
    std::optional<std::string> said;
  };
  const Case cases[] = {
      {"a first install", FolderAtStart::new_folder, false, false, false, std::nullopt},
      {"a folder copied back from a backup", FolderAtStart::in_use, false, false, true, kLinksChanged},
      {"a folder in use with its key file", FolderAtStart::in_use, true, true, false, std::nullopt},
      {"a folder in use with only the backup", FolderAtStart::in_use, false, true, false,
       "tes liens d'overlay restent valables"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name;
    fs::create_directories(folder);
    if (c.key_file) write_file(folder / "overlay-key.json", key_text(code));
    if (c.backup) write_file(folder / "overlay-key.json.bak", key_text(code));
    LinkCode start;
    start.set_paths(folder);
    const auto notice = start.load_for_start(c.folder);
    EXPECT_EQ(start.load() == code, c.key_file || c.backup);
    if (!c.said) {
      EXPECT_FALSE(notice) << *notice;
    } else {
      ASSERT_TRUE(notice);
      EXPECT_NE(notice->find(*c.said), std::string::npos) << *notice;
      EXPECT_EQ(notice->find(kLinksChanged) != std::string::npos, c.changed) << *notice;
      // The warning that asks to copy the links again, which stays until closed.
      EXPECT_EQ(notice->find("« Copier le lien »") != std::string::npos, c.changed) << *notice;
    }
    // The next start of the same folder has nothing to say.
    LinkCode next;
    next.set_paths(folder);
    const auto again = next.load_for_start(FolderAtStart::in_use);
    EXPECT_FALSE(again) << *again;
    EXPECT_EQ(next.load(), start.load());
  }
}

// A backup that a renewal can neither replace nor remove (an immutable file; on Windows a sync
// tool or an antivirus holding it) kept the revoked code while the renewal said it succeeded, and
// the day the key file was lost the start took that code back (its leaked links answered again)
// and said the links stayed valid. The renewal now says which file resists, and no start takes
// back a code a renewal replaced, however the two files are found.
TEST(LinkCode, NoStartTakesBackACodeARenewalReplacedWhileItsBackupResists) {
  const std::string revoked(40, 'a');
  enum class Key { clean, missing, not_json, no_code, emptied, unreadable, revoked_put_back };
  struct Case {
    const char* name;
    Key key;
    bool still_resists;  // the backup still resists at the later starts
    int renewals = 1;
  };
  const Case cases[] = {
      {"clean, the backup resisting", Key::clean, true},
      {"clean, the backup released", Key::clean, false},
      {"missing, the backup resisting", Key::missing, true},
      {"missing, the backup released", Key::missing, false},
      {"missing after two renewals, the backup resisting", Key::missing, true, 2},
      {"not JSON, the backup resisting", Key::not_json, true},
      {"not JSON, the backup released", Key::not_json, false},
      {"without a code, the backup resisting", Key::no_code, true},
      {"without a code, the backup released", Key::no_code, false},
      {"emptied, the backup resisting", Key::emptied, true},
      {"emptied after two renewals, the backup released", Key::emptied, false, 2},
      {"unreadable, the backup resisting", Key::unreadable, true},
      {"unreadable, the backup released", Key::unreadable, false},
      {"the replaced code put back by hand, the backup resisting", Key::revoked_put_back, true},
      {"the replaced code put back by hand, the backup released", Key::revoked_put_back, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name;
    const fs::path key = folder / "overlay-key.json";
    const fs::path backup = folder / "overlay-key.json.bak";
    write_file(key, key_text(revoked));
    write_file(backup, key_text(revoked));
    std::optional<files::ChangeFailureForTesting> resists(backup);
    std::vector<std::string> replaced{revoked};
    std::string renewed;
    {
      LinkCode code;
      code.set_paths(folder);
      ASSERT_EQ(code.load(), revoked);
      for (int round = 0; round < c.renewals; ++round) {
        auto renewal = code.renew();
        ASSERT_TRUE(renewal) << renewal.error();
        ASSERT_TRUE(renewal->warning) << "the renewal says what it could not change";
        EXPECT_NE(renewal->warning->find(backup.string() + " n'a pu être ni remplacée ni supprimée"), std::string::npos)
            << *renewal->warning;
        EXPECT_NE(renewal->warning->find("Trovalen ZEZA ne le reprendra jamais ; supprime ce fichier à la main"),
                  std::string::npos)
            << *renewal->warning;
        if (round + 1 < c.renewals) replaced.push_back(code.load());
      }
      renewed = code.load();
      EXPECT_FALSE(code.matches(revoked));
    }
    ASSERT_EQ(read_file(backup), key_text(revoked)) << "the backup resisted";
    // The record of replaced codes holds their digests, never a code in the clear.
    const std::string record = read_file(folder / "overlay-key-revoked.json");
    for (const auto& code : replaced) EXPECT_EQ(record.find(code), std::string::npos);

    // Clean starts in between change nothing.
    for (int start = 0; start < 2; ++start) {
      LinkCode clean;
      clean.set_paths(folder);
      const auto notice = clean.load_for_start(FolderAtStart::in_use);
      EXPECT_FALSE(notice) << *notice;
      ASSERT_EQ(clean.load(), renewed);
    }
    if (!c.still_resists) resists.reset();
    std::optional<files::ReadFailureForTesting> refused;
    switch (c.key) {
      case Key::clean: break;
      case Key::missing: fs::remove(key); break;
      case Key::not_json: write_file(key, "{ damaged"); break;
      case Key::no_code: write_file(key, R"({"other": 1})"); break;
      case Key::emptied: write_file(key, ""); break;
      case Key::unreadable:
        fs::permissions(key, fs::perms::none);
        refused.emplace(key, std::make_error_code(std::errc::permission_denied),
                        files::ReadFailureHolds::for_the_file_there);
        break;
      case Key::revoked_put_back: write_file(key, key_text(revoked)); break;
    }

    LinkCode later;
    later.set_paths(folder);
    const auto notice = later.load_for_start(FolderAtStart::in_use);
    const std::string in_force = later.load();
    refused.reset();
    for (const auto& code : replaced) EXPECT_NE(in_force, code) << "a replaced code came back";
    EXPECT_EQ(in_force == renewed, c.key == Key::clean);
    if (c.key == Key::clean) {
      EXPECT_FALSE(notice) << *notice;
    } else {
      ASSERT_TRUE(notice);
      EXPECT_NE(notice->find(kLinksChanged), std::string::npos) << *notice;
      EXPECT_EQ(notice->find("restent valables"), std::string::npos) << *notice;
    }
    // Released, the backup holds the code in force or is gone; the next start agrees.
    if (!c.still_resists && fs::exists(backup)) {
      EXPECT_EQ(read_file(backup).find(revoked), std::string::npos) << read_file(backup);
    }
    LinkCode next;
    next.set_paths(folder);
    const auto again = next.load_for_start(FolderAtStart::in_use);
    EXPECT_FALSE(again) << *again;
    EXPECT_EQ(next.load(), in_force);
  }
}

// A renewal on a full disk said only « plus de place sur le disque »: the streamer could not tell
// whether the links they had just meant to end still worked, or the ones they had pasted.
TEST(LinkCode, ARenewalRefusedForAFullDiskSaysTheOldCodeAndItsLinksStay) {
  TempDir dir;
  const std::string old_code(40, 'a');
  write_file(dir / "overlay-key.json", key_text(old_code));
  LinkCode code;
  code.set_paths(dir.path());
  ASSERT_EQ(code.load(), old_code);
  {
    files::WriteFailureForTesting full(dir.path(), std::make_error_code(std::errc::no_space_on_device));
    auto renewal = code.renew();
    ASSERT_FALSE(renewal);
    EXPECT_EQ(renewal.error(),
              "plus de place sur le disque : le code secret n'a pas changé, l'ancien code reste en vigueur et tes "
              "liens d'overlay restent valables.");
  }
  EXPECT_EQ(code.load(), old_code);
  EXPECT_EQ(read_file(dir / "overlay-key.json"), key_text(old_code));
  EXPECT_FALSE(fs::exists(dir / "overlay-key-revoked.json")) << "the code in force is no replaced code";
  LinkCode next;
  next.set_paths(dir.path());
  EXPECT_EQ(next.load(), old_code);
}

// The key file, its backup and its copies were 0644 in a 0755 folder: every account of the
// machine could read the code that guards the overlays.
TEST(LinkCode, TheKeyFilesAreReadableByTheirOwnerOnly) {
  const mode_t umask_before = ::umask(022);
  const auto mode = [](const fs::path& path) { return fs::symlink_status(path).permissions() & fs::perms::mask; };
  constexpr auto owner_rw = fs::perms::owner_read | fs::perms::owner_write;
  constexpr auto open_to_all = owner_rw | fs::perms::group_read | fs::perms::others_read;
  TempDir dir;
  {
    SCOPED_TRACE("as written");
    const fs::path folder = dir / "written";
    fs::create_directories(folder);
    LinkCode code;
    code.set_paths(folder);
    (void)code.load();
    EXPECT_EQ(mode(folder / "overlay-key.json"), owner_rw);
    ASSERT_TRUE(code.renew());
    ASSERT_TRUE(code.renew());
    EXPECT_EQ(mode(folder / "overlay-key.json"), owner_rw);
    EXPECT_EQ(mode(folder / "overlay-key.json.bak"), owner_rw);
    // A damaged file is set aside with the rights it had, then made the owner's alone.
    write_file(folder / "overlay-key.json", "{ damaged");
    fs::permissions(folder / "overlay-key.json", open_to_all);
    LinkCode damaged;
    damaged.set_paths(folder);
    (void)damaged.load_for_start(FolderAtStart::in_use);
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("overlay-key.json")) {
        EXPECT_EQ(mode(entry.path()), owner_rw) << name;
      }
    }
  }
  {
    SCOPED_TRACE("as found at a start");
    const fs::path folder = dir / "found";
    fs::create_directories(folder);
    write_file(dir / "elsewhere.txt", "x");
    fs::permissions(dir / "elsewhere.txt", open_to_all);
    struct File {
      std::string name;
      fs::perms before;
      fs::perms after;
    };
    const std::vector<File> found = {
        {"overlay-key.json", open_to_all, owner_rw},
        {"overlay-key.json.bak", open_to_all | fs::perms::group_write, owner_rw},
        {"overlay-key.json.bak-1700000000", open_to_all, owner_rw},
        {"overlay-key.json.bak-1700000000-2", owner_rw | fs::perms::group_read, owner_rw},
        {"overlay-key.json.tmp", open_to_all, owner_rw},
        {"overlay-key.json.bak.tmp", open_to_all, owner_rw},
        // A copy set aside with no rights keeps none; files that hold no code stay as they are.
        {"overlay-key.json.bak-1700000001", fs::perms::none, fs::perms::none},
        {"overlay-key.json.old", open_to_all, open_to_all},
        {"overlay-link.json", open_to_all, open_to_all},
    };
    for (const File& file : found) {
      write_file(folder / file.name, key_text(std::string(40, 'b')));
      fs::permissions(folder / file.name, file.before);
    }
    // A link in a copy's name: what it leads to is no file of the program's.
    fs::create_symlink(dir / "elsewhere.txt", folder / "overlay-key.json.bak-1700000002");
    LinkCode start;
    start.set_paths(folder);
    EXPECT_FALSE(start.load_for_start(FolderAtStart::in_use));
    EXPECT_EQ(start.load(), std::string(40, 'b'));
    for (const File& file : found) EXPECT_EQ(mode(folder / file.name), file.after) << file.name;
    EXPECT_EQ(mode(dir / "elsewhere.txt"), open_to_all);
  }
  ::umask(umask_before);
}

// The overlay-key files and the record of replaced codes, with their modes: each must be its owner's
// alone (a copy set aside with no rights keeps none).
std::vector<std::string> opened_to_others(const fs::path& folder) {
  std::vector<std::string> open;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("overlay-key") || !fs::is_regular_file(fs::symlink_status(entry.path()))) continue;
    const auto perms = fs::symlink_status(entry.path()).permissions();
    if ((perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) open.push_back(name);
  }
  return open;
}

// The record of replaced codes had no backup until the first start after a renewal: damaged,
// emptied, unreadable or replaced by a folder before that start while the key file held the replaced
// code again (an older copy put back), the replaced code came back in force, the code the streamer
// had just copied was noted as replaced (its links answered 404), and the start said only that the
// record was unreadable. Under umask 000 the record was 0666 in a folder every account could write.
// Now it has its backup from the renewal on and is its owner's alone: a record that lost its list
// with its backup is found at a start that cannot tell which code is in force, which then makes a
// new one and says every link changed. A replaced code never comes back.
TEST(LinkCode, TheRecordOfReplacedCodesIsKeptAsCarefullyAsTheKeyFile) {
  enum class Damage { none, damaged, emptied, unreadable, folder, missing_beside_a_damaged_backup };
  struct Case {
    const char* name;
    Damage damage;
    bool backed_up;  // the record's backup is there (every renewal writes it; an earlier version did not)
  };
  const Case cases[] = {
      {"a record read cleanly", Damage::none, true},
      {"damaged, its backup there", Damage::damaged, true},
      {"emptied, its backup there", Damage::emptied, true},
      {"unreadable, its backup there", Damage::unreadable, true},
      {"a folder in its place, its backup there", Damage::folder, true},
      {"a record read cleanly, no backup yet", Damage::none, false},
      {"damaged before its first backup", Damage::damaged, false},
      {"emptied before its first backup", Damage::emptied, false},
      {"unreadable before its first backup", Damage::unreadable, false},
      {"a folder in its place before its first backup", Damage::folder, false},
      {"missing, its backup damaged", Damage::missing_beside_a_damaged_backup, true},
  };
  for (const mode_t mask : {mode_t{022}, mode_t{000}}) {
    const mode_t before = ::umask(mask);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mask == 0 ? ", umask 000" : ", umask 022"));
      TempDir dir;
      const fs::path folder = dir.path();
      const fs::path key = folder / "overlay-key.json";
      const fs::path record = folder / "overlay-key-revoked.json";
      const fs::path record_backup = folder / "overlay-key-revoked.json.bak";
      std::string replaced, renewed;
      {
        LinkCode code;
        code.set_paths(folder);
        replaced = code.load();
        ASSERT_TRUE(code.renew());
        renewed = code.load();
      }
      // From the renewal on, the record has its backup, and both are the owner's alone.
      ASSERT_TRUE(fs::exists(record_backup));
      EXPECT_EQ(read_file(record_backup), read_file(record));
      EXPECT_EQ(opened_to_others(folder), std::vector<std::string>{});
      if (!c.backed_up) fs::remove(record_backup);
      std::optional<files::ReadFailureForTesting> refused;
      switch (c.damage) {
        case Damage::none: break;
        case Damage::damaged: write_file(record, "{ damaged"); break;
        case Damage::emptied: write_file(record, ""); break;
        case Damage::unreadable:
          fs::permissions(record, fs::perms::none);
          refused.emplace(record, std::make_error_code(std::errc::permission_denied),
                          files::ReadFailureHolds::for_the_file_there);
          break;
        case Damage::folder:
          fs::remove(record);
          write_file(record / "note.txt", "à moi");
          break;
        case Damage::missing_beside_a_damaged_backup:
          fs::remove(record);
          write_file(record_backup, "{ damaged");
          break;
      }
      // An older copy of the key file put back, as a restore of a folder copied by hand does.
      write_file(key, key_text(replaced));

      LinkCode later;
      later.set_paths(folder);
      const auto notice = later.load_for_start(FolderAtStart::in_use);
      const std::string in_force = later.load();
      refused.reset();
      EXPECT_NE(in_force, replaced) << "the replaced code came back";
      const bool lost =
          (c.damage != Damage::none && !c.backed_up) || c.damage == Damage::missing_beside_a_damaged_backup;
      if (c.damage == Damage::none && c.backed_up) {
        EXPECT_EQ(in_force, renewed);
      }
      if (lost) {
        EXPECT_NE(in_force, renewed) << "the start cannot tell which code is in force";
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find("gardent deux codes secrets différents"), std::string::npos) << *notice;
        EXPECT_NE(notice->find(kLinksChanged), std::string::npos) << *notice;
        EXPECT_EQ(notice->find("restent valables"), std::string::npos) << *notice;
      } else {
        EXPECT_EQ(in_force, renewed);
        ASSERT_TRUE(notice);
        // Said as what it is, not as a file that could not be read.
        EXPECT_NE(notice->find("Le fichier overlay-key.json gardait un code secret remplacé par « Nouveau code » : "
                               "il n'est pas repris (le fichier est mis de côté : overlay-key.json.bak-"),
                  std::string::npos)
            << *notice;
        EXPECT_EQ(notice->find("overlay-key.json était illisible"), std::string::npos) << *notice;
        EXPECT_NE(notice->find("tes liens d'overlay restent valables"), std::string::npos) << *notice;
        EXPECT_EQ(notice->find(kLinksChanged), std::string::npos) << *notice;
      }
      if (c.damage != Damage::none) {
        EXPECT_NE(notice->find("overlay-key-revoked.json"), std::string::npos) << *notice;
        EXPECT_NE(notice->find(lost ? "ne sont plus connus" : "restent refusés"), std::string::npos) << *notice;
      }
      // Set aside with no rights, the unreadable record keeps none; everything else is the owner's.
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (jsonfile::is_set_aside_name("overlay-key-revoked.json", entry.path().filename().string()) &&
            !fs::is_directory(entry.path())) {
          fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
        }
      }
      EXPECT_EQ(opened_to_others(folder), std::vector<std::string>{});
      EXPECT_EQ(fs::symlink_status(record).permissions() & fs::perms::mask,
                fs::perms::owner_read | fs::perms::owner_write);

      // The next start agrees and says nothing; neither older code comes back if put back again.
      {
        LinkCode next;
        next.set_paths(folder);
        const auto again = next.load_for_start(FolderAtStart::in_use);
        EXPECT_FALSE(again) << *again;
        EXPECT_EQ(next.load(), in_force);
      }
      for (const std::string& older : {replaced, renewed}) {
        if (older == in_force) continue;
        write_file(key, key_text(older));
        LinkCode put_back;
        put_back.set_paths(folder);
        (void)put_back.load_for_start(FolderAtStart::in_use);
        EXPECT_EQ(put_back.load(), in_force) << "a replaced code put back came back";
      }
    }
    ::umask(before);
  }
}

// A renewal that could neither replace the key file's backup (a file that resists every change) nor
// note the code it holds as replaced left that code there; the start-up warning asking to delete it
// by hand went by itself, and once the key file was lost the start took the old code back saying
// « tes liens d'overlay restent valables », false for every link copied after the renewal. The
// warning speaks of the overlay links (so it stays until closed), and a start never takes a code
// from a backup that resists every change: it may be one a renewal could not note.
TEST(LinkCode, ABackupARenewalCouldNotReplaceNorNoteNeverGivesItsCodeBack) {
  enum class Key { missing, damaged };
  for (const Key lost : {Key::missing, Key::damaged}) {
    SCOPED_TRACE(lost == Key::missing ? "the key file lost" : "the key file damaged");
    TempDir dir;
    const fs::path folder = dir.path();
    const fs::path key = folder / "overlay-key.json";
    const fs::path backup = folder / "overlay-key.json.bak";
    const std::string old_code(40, 'a');
    write_file(key, key_text(old_code));
    write_file(backup, key_text(old_code));
    files::ChangeFailureForTesting resists(backup);
    std::optional<files::ChangeFailureForTesting> record(folder / "overlay-key-revoked.json");
    std::optional<files::ChangeFailureForTesting> record_backup(folder / "overlay-key-revoked.json.bak");
    std::string renewed;
    {
      LinkCode code;
      code.set_paths(folder);
      ASSERT_EQ(code.load(), old_code);
      auto renewal = code.renew();
      ASSERT_TRUE(renewal) << renewal.error();
      ASSERT_TRUE(renewal->warning);
      EXPECT_NE(renewal->warning->find("Supprime ce fichier à la main avant de relancer Trovalen ZEZA"),
                std::string::npos)
          << *renewal->warning;
      EXPECT_NE(renewal->warning->find("liens d'overlay"), std::string::npos) << *renewal->warning;
      renewed = code.load();
    }
    // The next start says it again, in words the page keeps until closed.
    {
      LinkCode next;
      next.set_paths(folder);
      const auto notice = next.load_for_start(FolderAtStart::in_use);
      ASSERT_TRUE(notice);
      EXPECT_NE(notice->find("Supprime ce fichier à la main avant de relancer Trovalen ZEZA"), std::string::npos)
          << *notice;
      EXPECT_NE(notice->find("liens d'overlay"), std::string::npos) << *notice;
      EXPECT_EQ(next.load(), renewed);
    }
    if (lost == Key::missing) {
      fs::remove(key);
    } else {
      write_file(key, "{ damaged");
    }
    LinkCode later;
    later.set_paths(folder);
    const auto notice = later.load_for_start(FolderAtStart::in_use);
    const std::string in_force = later.load();
    EXPECT_NE(in_force, old_code) << "the replaced code came back";
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->find("restent valables"), std::string::npos) << *notice;
    EXPECT_NE(notice->find("Sa copie de secours overlay-key.json.bak ne peut pas être modifiée (accès refusé)"),
              std::string::npos)
        << *notice;
    EXPECT_NE(notice->find(kLinksChanged), std::string::npos) << *notice;
    // Once the record takes writes again, the old code is noted: the next start says only that the
    // backup still resists, in the log.
    record.reset();
    record_backup.reset();
    LinkCode next;
    next.set_paths(folder);
    const auto again = next.load_for_start(FolderAtStart::in_use);
    EXPECT_FALSE(again) << *again;
    EXPECT_EQ(next.load(), in_force);
    EXPECT_TRUE(next.replaced_for_testing(old_code));
  }
}

// Every state the key files and the record can be found in at a start: the replaced code never
// comes back unless nothing left remembers it, the start says the links changed exactly when the
// code in force is another, never that they stay valid when they do not, every notice speaks of the
// overlay links (the page keeps such warnings until they are closed), and the next start agrees.
TEST(LinkCode, EveryStartNoticeSpeaksOfTheLinksAndSaysWhatIsTrue) {
  const std::string replaced(40, 'a');
  const std::string renewed(40, 'b');
  enum class Key { missing, renewed, replaced, damaged, folder };
  enum class Backup { missing, renewed, replaced, damaged, renewed_resisting };
  enum class Record { missing, clean, damaged, damaged_backed_up };
  const auto key_name = [](Key k) {
    constexpr const char* names[] = {"missing", "renewed", "replaced", "damaged", "folder"};
    return names[static_cast<int>(k)];
  };
  const auto backup_name = [](Backup b) {
    constexpr const char* names[] = {"missing", "renewed", "replaced", "damaged", "renewed, resisting"};
    return names[static_cast<int>(b)];
  };
  const auto record_name = [](Record r) {
    constexpr const char* names[] = {"missing", "clean", "damaged", "damaged, its backup there"};
    return names[static_cast<int>(r)];
  };
  TempDir dir;
  int index = 0;
  for (const Key k : {Key::missing, Key::renewed, Key::replaced, Key::damaged, Key::folder}) {
    for (const Backup b :
         {Backup::missing, Backup::renewed, Backup::replaced, Backup::damaged, Backup::renewed_resisting}) {
      for (const Record r : {Record::missing, Record::clean, Record::damaged, Record::damaged_backed_up}) {
        SCOPED_TRACE(
            fmt::format("key file {}, its backup {}, the record {}", key_name(k), backup_name(b), record_name(r)));
        const fs::path folder = dir / std::to_string(index++);
        fs::create_directories(folder);
        const fs::path key = folder / "overlay-key.json";
        const fs::path backup = folder / "overlay-key.json.bak";
        const fs::path record = folder / "overlay-key-revoked.json";
        // The record as a renewal from `replaced` to `renewed` wrote it.
        if (r != Record::missing) {
          {
            write_file(folder / "seed" / "overlay-key.json", key_text(replaced));
            LinkCode seed;
            seed.set_paths(folder / "seed");
            (void)seed.load();
            ASSERT_TRUE(seed.renew());
          }
          fs::copy_file(folder / "seed" / "overlay-key-revoked.json", record);
          if (r == Record::damaged_backed_up) {
            fs::copy_file(folder / "seed" / "overlay-key-revoked.json.bak", folder / "overlay-key-revoked.json.bak");
          }
          fs::remove_all(folder / "seed");
          if (r != Record::clean) write_file(record, "{ damaged");
        }
        switch (k) {
          case Key::missing: break;
          case Key::renewed: write_file(key, key_text(renewed)); break;
          case Key::replaced: write_file(key, key_text(replaced)); break;
          case Key::damaged: write_file(key, "{ damaged"); break;
          case Key::folder: write_file(key / "note.txt", "à moi"); break;
        }
        std::optional<files::ChangeFailureForTesting> resists;
        switch (b) {
          case Backup::missing: break;
          case Backup::renewed:
          case Backup::renewed_resisting: write_file(backup, key_text(renewed)); break;
          case Backup::replaced: write_file(backup, key_text(replaced)); break;
          case Backup::damaged: write_file(backup, "{ damaged too"); break;
        }
        if (b == Backup::renewed_resisting) resists.emplace(backup);

        LinkCode start;
        start.set_paths(folder);
        const auto notice = start.load_for_start(FolderAtStart::in_use);
        const std::string in_force = start.load();
        const std::string said = notice.value_or("");
        // Without a record, no renewal was made here: both codes are codes like any other.
        const bool renewal_recorded = r != Record::missing;
        const bool record_lost = r == Record::damaged;
        if (in_force == replaced && renewal_recorded) {
          // Only where no file left remembers it: the record lost, and neither key file holding the
          // code in force; the start said the codes it listed are no longer known.
          EXPECT_TRUE(record_lost && k != Key::renewed && b != Backup::renewed && b != Backup::renewed_resisting)
              << "the replaced code came back: " << said;
          EXPECT_NE(said.find("ne sont plus connus"), std::string::npos) << said;
        }
        const bool changed = in_force != renewed && in_force != replaced;
        EXPECT_EQ(said.find(kLinksChanged) != std::string::npos, changed) << said;
        if (changed) {
          EXPECT_NE(said.find("« Copier le lien »"), std::string::npos) << said;
        }
        if (said.find("restent valables") != std::string::npos && renewal_recorded) {
          EXPECT_EQ(in_force, renewed) << said;
        }
        if (notice) {
          EXPECT_NE(notice->find("liens d'overlay"), std::string::npos) << *notice;
        }
        // A file that holds a code « Nouveau code » replaced is said as such, never as unreadable.
        if (renewal_recorded && !record_lost) {
          if (k == Key::replaced) {
            EXPECT_NE(said.find("overlay-key.json gardait un code secret remplacé"), std::string::npos) << said;
            EXPECT_EQ(said.find("overlay-key.json était illisible"), std::string::npos) << said;
          }
          if (b == Backup::replaced && k != Key::renewed) {
            EXPECT_NE(said.find("overlay-key.json.bak garde"), std::string::npos) << said;
            EXPECT_EQ(said.find("overlay-key.json.bak n'a pas pu être lue"), std::string::npos) << said;
          }
        }
        // A code taken from a file that held it cleanly, with nothing else found, goes without a word.
        if (k == Key::renewed && (b == Backup::missing || b == Backup::renewed) && r != Record::damaged &&
            r != Record::damaged_backed_up) {
          EXPECT_FALSE(notice) << said;
        }
        resists.reset();
        LinkCode next;
        next.set_paths(folder);
        // A backup released since is brought up to the code in force without a word.
        const auto again = next.load_for_start(FolderAtStart::in_use);
        EXPECT_FALSE(again) << *again;
        EXPECT_EQ(next.load(), in_force);
      }
    }
  }
}

// The record of replaced codes and its backup are what tells an older key file put back from the
// code in force. Lost, the start says that the codes they listed are no longer known and, when the
// key file and its backup disagree, takes neither. Two states broke that: a record replaced by a
// folder beside a backup that did not read said so at two starts in a row (the backup stayed, the
// folder having taken the name it was to be set aside under), and a record deleted with its backup
// was no record at all: an older key file put back beside a backup holding the newer code was
// served without a word, the newer code noted as replaced and its links dead. Each lost record is
// told once, the same way, and no replaced code comes back.
TEST(LinkCode, ALostRecordOfReplacedCodesIsToldOnceTheSameWayWhateverLostIt) {
  enum class Loss { folder_beside_a_damaged_backup, folder_beside_an_unreadable_backup, both_deleted, emptied_alone };
  struct Case {
    const char* name;
    Loss loss;
    bool older_key_put_back;  // overlay-key.json put back as it was before the renewal
  };
  const Case cases[] = {
      {"a folder in its place, its backup damaged", Loss::folder_beside_a_damaged_backup, false},
      {"a folder in its place, its backup unreadable", Loss::folder_beside_an_unreadable_backup, false},
      {"both deleted", Loss::both_deleted, false},
      {"both deleted, an older key file put back", Loss::both_deleted, true},
      {"emptied with no backup, an older key file put back", Loss::emptied_alone, true},
  };
  std::optional<std::string> put_back_told;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path folder = dir.path();
    const fs::path key = folder / "overlay-key.json";
    const fs::path record = folder / "overlay-key-revoked.json";
    const fs::path record_backup = folder / "overlay-key-revoked.json.bak";
    std::string replaced, renewed;
    {
      LinkCode code;
      code.set_paths(folder);
      replaced = code.load();
      ASSERT_TRUE(code.renew());
      renewed = code.load();
    }
    std::optional<files::ReadFailureForTesting> refused;
    switch (c.loss) {
      case Loss::folder_beside_a_damaged_backup:
        fs::remove(record);
        write_file(record / "note.txt", "à moi");
        write_file(record_backup, "{ damaged");
        break;
      case Loss::folder_beside_an_unreadable_backup:
        fs::remove(record);
        write_file(record / "note.txt", "à moi");
        refused.emplace(record_backup, std::make_error_code(std::errc::permission_denied),
                        files::ReadFailureHolds::for_the_file_there);
        break;
      case Loss::both_deleted:
        fs::remove(record);
        fs::remove(record_backup);
        break;
      case Loss::emptied_alone:
        write_file(record, "");
        fs::remove(record_backup);
        break;
    }
    if (c.older_key_put_back) write_file(key, key_text(replaced));

    LinkCode first;
    first.set_paths(folder);
    const auto notice = first.load_for_start(FolderAtStart::in_use);
    const std::string in_force = first.load();
    refused.reset();
    ASSERT_TRUE(notice);
    EXPECT_NE(in_force, replaced) << "the replaced code came back: " << *notice;
    EXPECT_NE(notice->find("overlay-key-revoked.json"), std::string::npos) << *notice;
    EXPECT_NE(notice->find("ne sont plus connus"), std::string::npos) << *notice;
    EXPECT_EQ(notice->find("risque d'être remplacée"), std::string::npos) << *notice;
    if (c.older_key_put_back) {
      // The files disagree and nothing says which code « Nouveau code » replaced: neither is taken.
      EXPECT_NE(in_force, renewed);
      const auto disagree = notice->find("gardent deux codes secrets différents");
      ASSERT_NE(disagree, std::string::npos) << *notice;
      EXPECT_NE(notice->find(kLinksChanged), std::string::npos) << *notice;
      // Told the same way, however the record was lost.
      const std::string told = notice->substr(disagree);
      if (put_back_told) EXPECT_EQ(told, *put_back_told);
      put_back_told = told;
    } else {
      EXPECT_EQ(in_force, renewed);
      EXPECT_EQ(notice->find(kLinksChanged), std::string::npos) << *notice;
    }
    // What was in the record's place is kept, aside.
    if (c.loss == Loss::folder_beside_a_damaged_backup || c.loss == Loss::folder_beside_an_unreadable_backup) {
      int kept = 0;
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (!jsonfile::is_set_aside_name("overlay-key-revoked.json", entry.path().filename().string())) continue;
        ++kept;
        if (fs::is_directory(entry.path())) EXPECT_EQ(read_file(entry.path() / "note.txt"), "à moi");
      }
      EXPECT_EQ(kept, 2) << "the folder and the backup, each under a name of its own";
    }

    // Said once: the next start finds the state the first one left, and has nothing to say.
    LinkCode next;
    next.set_paths(folder);
    const auto again = next.load_for_start(FolderAtStart::in_use);
    EXPECT_FALSE(again) << *again;
    EXPECT_EQ(next.load(), in_force);
  }
}

// A folder a version before the backup's mark renewed in: its backup says nothing of the record.
// The next start gives it the mark, so that the record deleted later with its backup is told as a
// lost record, the older key file put back never served.
TEST(LinkCode, ABackupWrittenBeforeTheMarkIsGivenItAtTheNextStart) {
  TempDir dir;
  const fs::path folder = dir.path();
  std::string replaced, renewed;
  {
    LinkCode code;
    code.set_paths(folder);
    replaced = code.load();
    ASSERT_TRUE(code.renew());
    renewed = code.load();
  }
  // As that version left them: the key file and its backup, the same text, no mark.
  write_file(folder / "overlay-key.json", key_text(renewed));
  write_file(folder / "overlay-key.json.bak", key_text(renewed));
  {
    LinkCode start;
    start.set_paths(folder);
    EXPECT_FALSE(start.load_for_start(FolderAtStart::in_use));
    EXPECT_EQ(start.load(), renewed);
  }
  EXPECT_NE(read_file(folder / "overlay-key.json.bak").find("\"revoked_record\": true"), std::string::npos);

  fs::remove(folder / "overlay-key-revoked.json");
  fs::remove(folder / "overlay-key-revoked.json.bak");
  write_file(folder / "overlay-key.json", key_text(replaced));
  LinkCode later;
  later.set_paths(folder);
  const auto notice = later.load_for_start(FolderAtStart::in_use);
  EXPECT_NE(later.load(), replaced);
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("ne sont plus connus"), std::string::npos) << *notice;
  EXPECT_NE(notice->find(kLinksChanged), std::string::npos) << *notice;
}

// Another account that could write the data folder (open to every account) replaced the key file
// and the record of replaced codes with files of its own choosing, and the next start served that
// account's code without a word. No key file nor record of another account is taken: each is set
// aside as that account made it, said in French as the other key files' states are, and the start
// goes on as if it had not been there.
TEST(LinkCode, NoKeyFileNorRecordOfAnotherAccountIsTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
  constexpr uid_t kOther = 65534;
  const std::string theirs(40, 'e');
  enum class Theirs { key, key_and_backup, backup, record, everything };
  struct Case {
    const char* name;
    Theirs files;
    bool links_change;  // no file of the streamer gives the code in force
  };
  const Case cases[] = {
      {"the key file", Theirs::key, false},
      {"the key file and its backup", Theirs::key_and_backup, true},
      {"the key file's backup", Theirs::backup, false},
      {"the record, listing nothing, beside the replaced code put back", Theirs::record, false},
      {"every key file and the record", Theirs::everything, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path folder = dir.path();
    const fs::path key = folder / "overlay-key.json";
    const fs::path backup = folder / "overlay-key.json.bak";
    const fs::path record = folder / "overlay-key-revoked.json";
    const fs::path record_backup = folder / "overlay-key-revoked.json.bak";
    std::string replaced, renewed;
    {
      LinkCode code;
      code.set_paths(folder);
      replaced = code.load();
      ASSERT_TRUE(code.renew());
      renewed = code.load();
    }
    std::vector<fs::path> given;
    const auto give = [&](const fs::path& path, const std::string& text) {
      write_file(path, text);
      ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
      given.push_back(path);
    };
    const std::string empty_record = "{\n  \"revoked\": []\n}";
    switch (c.files) {
      case Theirs::key: give(key, key_text(theirs)); break;
      case Theirs::key_and_backup:
        give(key, key_text(theirs));
        give(backup, key_text(theirs));
        break;
      case Theirs::backup: give(backup, key_text(theirs)); break;
      case Theirs::record:
        give(record, empty_record);
        write_file(key, key_text(replaced));
        break;
      case Theirs::everything:
        give(key, key_text(theirs));
        give(backup, key_text(theirs));
        give(record, empty_record);
        give(record_backup, empty_record);
        break;
    }

    LinkCode start;
    start.set_paths(folder);
    const auto notice = start.load_for_start(FolderAtStart::in_use);
    const std::string in_force = start.load();
    ASSERT_TRUE(notice);
    EXPECT_NE(in_force, theirs) << "another account's code was taken: " << *notice;
    EXPECT_NE(in_force, replaced) << "the replaced code came back: " << *notice;
    EXPECT_EQ(in_force != renewed, c.links_change) << *notice;
    EXPECT_EQ(notice->find(kLinksChanged) != std::string::npos, c.links_change) << *notice;
    for (const fs::path& path : given) {
      const std::string name = path.filename().string();
      EXPECT_NE(notice->find(name + " appartenait au compte « "), std::string::npos) << name << ": " << *notice;
    }
    // The code in force taken back from the streamer's own backup is said to keep its links.
    if (c.files == Theirs::key || c.files == Theirs::record) {
      EXPECT_NE(notice->find("restent valables"), std::string::npos) << *notice;
    }
    // Set aside as that account made it: its owner, its bytes.
    std::size_t aside = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (!jsonfile::is_set_aside_name("overlay-key.json", name) &&
          !jsonfile::is_set_aside_name("overlay-key-revoked.json", name)) {
        continue;
      }
      struct stat info {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
      if (info.st_uid == kOther) ++aside;
    }
    EXPECT_EQ(aside, given.size());
    for (const fs::path& path : {key, backup, record}) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) == 0) EXPECT_EQ(info.st_uid, ::geteuid()) << path.filename();
    }

    LinkCode next;
    next.set_paths(folder);
    const auto again = next.load_for_start(FolderAtStart::in_use);
    EXPECT_FALSE(again) << *again;
    EXPECT_EQ(next.load(), in_force);
  }
}
}  // namespace

namespace store_contract_test {

namespace fs = std::filesystem;

// The link code's file under the store-file contract: the code in force once read; a change is a
// new code.
struct LinkCodeFile {
  struct Store {
    std::unique_ptr<LinkCode> code = std::make_unique<LinkCode>();
    std::string in_force;
  };
  static fs::path file_name() { return "overlay-key.json"; }
  static std::string sample_text() { return R"({"key": ")" + std::string(40, 'a') + R"("})"; }
  static Store load(const fs::path& folder) {
    Store store;
    store.code->set_paths(folder);
    store.in_force = store.code->load();
    return store;
  }
  static bool holds_defaults(const Store& store) {
    return is_link_code(store.in_force) && store.in_force != std::string(40, 'a');
  }
  static bool holds_sample(const Store& store) { return store.in_force == std::string(40, 'a'); }
  static void change_and_save(Store& store) { (void)store.code->renew(); }
  // A renewal revokes the code it replaces: only the new one is ever taken back.
  static bool holds_last_change(const Store& loaded, Store& changed) { return loaded.in_force == changed.code->load(); }
};

// The record of the codes renewals replaced under the same contract: its sample lists a code, which
// the record then refuses; a change is a renewal, which adds the code it replaces. A renewal's
// replaced code is final: a record taken back holds every one noted.
struct RevokedCodesFile {
  struct Store {
    std::unique_ptr<LinkCode> code = std::make_unique<LinkCode>();
    std::vector<std::string> replaced;  // the codes the renewals made through this store replaced
    bool sample = false;                // the sample's code was refused when loaded
  };
  static std::string sample_code() { return std::string(40, 'd'); }
  static fs::path file_name() { return "overlay-key-revoked.json"; }
  static std::string sample_text() {
    // The digest the record keeps of the sample's code, as a renewal writes it.
    TempDir dir;
    write_file(dir / "overlay-key.json", key_text(sample_code()));
    LinkCode code;
    code.set_paths(dir.path());
    (void)code.load();
    (void)code.renew();
    return read_file(dir / "overlay-key-revoked.json");
  }
  static Store load(const fs::path& folder) {
    Store store;
    store.code->set_paths(folder);
    store.sample = store.code->replaced_for_testing(sample_code());
    return store;
  }
  static bool holds_defaults(const Store& store) { return !store.sample; }
  static bool holds_sample(const Store& store) { return store.sample; }
  static void change_and_save(Store& store) {
    store.replaced.push_back(store.code->load());
    (void)store.code->renew();
  }
  static bool holds_last_change(const Store& loaded, Store& changed) {
    return std::all_of(changed.replaced.begin(), changed.replaced.end(),
                       [&](const std::string& code) { return loaded.code->replaced_for_testing(code); }) &&
           (!changed.sample || loaded.sample);
  }
};

// The remembered link name under the same contract: the check finds every name working, so it
// keeps the remembered one; a change is a check where only the last name works.
struct LinkNameFile {
  struct Store {
    fs::path folder;
    std::optional<std::string> chosen;
  };
  static fs::path file_name() { return "overlay-link.json"; }
  static std::string sample_text() { return R"({"host": "lvh.me"})"; }
  static std::optional<std::string> choose(const fs::path& folder, std::optional<std::string_view> only) {
    ResolveName resolve = [only](std::string name,
                                 std::uint16_t) -> boost::asio::awaitable<std::optional<std::vector<std::string>>> {
      if (only && name != *only) co_return std::nullopt;
      co_return std::vector<std::string>{"127.0.0.1"};
    };
    async::Runtime runtime;
    LinkHostChoice choice;
    return runtime.run_blocking(choose_link_host(choice, folder / file_name(), resolve));
  }
  static Store load(const fs::path& folder) { return {folder, choose(folder, std::nullopt)}; }
  static bool holds_defaults(const Store& store) { return store.chosen == "localtest.me"; }
  static bool holds_sample(const Store& store) { return store.chosen == "lvh.me"; }
  static void change_and_save(Store& store) { store.chosen = choose(store.folder, "127.0.0.1.nip.io"); }
};

}  // namespace store_contract_test
}  // namespace trovalen::overlay

TROVALEN_STORE_FILE_CONTRACT(LinkCode, trovalen::overlay::store_contract_test::LinkCodeFile);
TROVALEN_STORE_FILE_CONTRACT(RevokedCodes, trovalen::overlay::store_contract_test::RevokedCodesFile);
TROVALEN_STORE_FILE_CONTRACT(LinkName, trovalen::overlay::store_contract_test::LinkNameFile);
