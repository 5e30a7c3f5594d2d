#include "backup/backup_run.h"

#include "backup/internal/backup_fixture_test.h"
#include "backup/manifest.h"
#include "base/json.h"
#include "base/slash_path.h"
#include "fakes/log_capture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace trovalen::backup {
namespace {

using testing_support::BackupFixture;
using trovalen::testing::read_file;
using trovalen::testing::write_file;

Manifest manifest_of(const fs::path& folder) {
  ManifestRead read = read_manifest(folder);
  EXPECT_EQ(read.kind, ManifestRead::Kind::parsed);
  return read.manifest;
}

const ManifestEntry* entry_of(const Manifest& m, std::string_view path) {
  for (const ManifestEntry& e : m.files) {
    if (e.path == path) return &e;
  }
  return nullptr;
}

TEST(BackupRun, SkipsWhenNothingChangedAndRunsAgainOnChangeNewVersionOrForce) {
  BackupFixture f;
  f.write("settings.json", R"({"a": 1})");
  f.write("sounds/ding.mp3", "DING");
  ListedBackup first = f.run_created(kReasonStart);
  EXPECT_EQ(first.reason, "démarrage");
  EXPECT_EQ(first.name, "2025-03-01_14-05-09_v1.0.94");
  const std::string saved = read_file(f.data / "backup.json");

  // Nothing changed: skipped, and backup.json is not written again.
  f.clock->advance(60'000);
  EXPECT_TRUE(std::holds_alternative<BackupSkipped>(f.run()));
  EXPECT_EQ(read_file(f.data / "backup.json"), saved);

  // A change in an excluded file or in the logs folder does not count; one deeper down does.
  f.write("logs/trovalen.log", "ligne");
  f.write("settings.json.bak", "{}");
  EXPECT_TRUE(std::holds_alternative<BackupSkipped>(f.run()));
  f.write("sub/logs/x.json", "{}");
  ListedBackup second = f.run_created();
  EXPECT_NE(entry_of(manifest_of(f.root / second.name), "sub/logs/x.json"), nullptr);

  // A forced run always makes one and keeps its reason, even within the same second.
  ListedBackup forced = f.run_created(kReasonImport, true);
  EXPECT_EQ(forced.reason, "avant import TIK360");
  EXPECT_EQ(forced.name, second.name + "-2");

  // A new version: "mise à jour", even without a change.
  auto updated = f.make_context("1.0.95", f.context->state_copy());
  f.clock->advance(1000);
  ListedBackup update = BackupFixture::created(run_backup(*updated, kReasonAutomatic, false));
  EXPECT_EQ(update.reason, "mise à jour");
  EXPECT_EQ(update.app_version, "1.0.95");

  // Every backup deleted by hand: the next run makes one although nothing changed.
  for (const std::string& name : BackupFixture::names_under(f.root, "20")) fs::remove_all(f.root / name);
  EXPECT_TRUE(std::holds_alternative<ListedBackup>(run_backup(*updated, kReasonAutomatic, false)));
}

TEST(BackupRun, TextFilesUpToOneMebibyteAndMediaBeyond) {
  BackupFixture f;
  const std::string at_limit = "{\"password\": \"p\", \"x\": \"" + std::string(1'048'576 - 26, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), 1'048'576u);
  f.write("at-limit.json", at_limit);
  f.write("past-limit.txt", std::string(1'048'577, 't'));
  f.write("UPPER.JSON", R"({"secret": 1, "b": 2})");
  f.write(".csv", "a;b");
  f.write("small.j", "j");
  f.write("nested/deep/clip.mp4", "MP4");
  f.write("zz.txt", "z");
  f.write("\xc3\xa9t\xc3\xa9.txt", "é");  // sorts after every ASCII name, by unsigned bytes
  ListedBackup backup = f.run_created();
  const fs::path folder = f.root / backup.name;
  Manifest m = manifest_of(folder);
  std::vector<std::string> paths;
  for (const ManifestEntry& e : m.files) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{".csv", "UPPER.JSON", "at-limit.json", "nested/deep/clip.mp4",
                                             "past-limit.txt", "small.j", "zz.txt", "\xc3\xa9t\xc3\xa9.txt"}));
  EXPECT_FALSE(entry_of(m, "at-limit.json")->media);
  EXPECT_EQ(read_file(folder / "files" / "UPPER.JSON"), "{\n  \"b\": 2\n}");
  EXPECT_EQ(entry_of(m, "UPPER.JSON")->size, 12u);
  EXPECT_FALSE(entry_of(m, ".csv")->media);
  EXPECT_TRUE(entry_of(m, "past-limit.txt")->media);
  EXPECT_TRUE(entry_of(m, "small.j")->media);
  const ManifestEntry* clip = entry_of(m, "nested/deep/clip.mp4");
  EXPECT_EQ(read_file(f.root / "medias" / clip->sha256), "MP4");
  std::uint64_t total = 0;
  for (const ManifestEntry& e : m.files) total += e.size;
  EXPECT_EQ(m.total_bytes, total);
  EXPECT_EQ(backup.total_bytes, total);
  EXPECT_EQ(f.context->state_copy().last_bytes, total);
  EXPECT_EQ(f.context->state_copy().index.size(), 3u);
  EXPECT_EQ(read_file(folder / "files" / "\xc3\xa9t\xc3\xa9.txt"), "é");
}

TEST(BackupRun, MediaAreReusedByIndexAndCopiedAgainWhenTheStoredCopyIsNotWhole) {
  BackupFixture f;
  f.write("sounds/a.mp3", "AAAA");
  f.write("sounds/b.mp3", "AAAA");  // the same content, stored once
  ListedBackup first = f.run_created();
  auto media = BackupFixture::names_under(f.root / "medias");
  ASSERT_EQ(media.size(), 1u);
  const fs::path stored = f.root / "medias" / media[0];

  // The index names the stored copy: a new run does not read the sound again. A copy replaced by
  // hand with the same size is reused as it is.
  write_file(stored, "ZZZZ");
  f.write("settings.json", "{}");
  f.clock->advance(1000);
  f.run_created();
  EXPECT_EQ(read_file(stored), "ZZZZ");

  // A stored copy cut short is copied again, and every backup is whole again.
  write_file(stored, "AA");
  EXPECT_EQ(list_valid_backups(f.root).size(), 0u);
  f.write("settings.json", "{\"x\": 1}");
  f.clock->advance(1000);
  ListedBackup third = f.run_created();
  EXPECT_EQ(read_file(stored), "AAAA");
  EXPECT_EQ(entry_of(manifest_of(f.root / third.name), "sounds/a.mp3")->size, 4u);
  EXPECT_EQ(list_valid_backups(f.root).size(), 3u);

  // A media file deleted by hand is copied again; a changed time alone changes the fingerprint.
  fs::remove(stored);
  fs::last_write_time(f.data / "sounds" / "a.mp3",
                      fs::last_write_time(f.data / "sounds" / "a.mp3") - std::chrono::hours(1));
  f.clock->advance(1000);
  f.run_created();
  EXPECT_EQ(read_file(stored), "AAAA");
  EXPECT_EQ(f.context->state_copy().index.size(), 2u);

  // Files gone from the data folder leave the index.
  fs::remove(f.data / "sounds" / "b.mp3");
  f.clock->advance(1000);
  f.run_created();
  EXPECT_EQ(f.context->state_copy().index.count("sounds/b.mp3"), 0u);
  (void)first;
}

TEST(BackupRun, LinksAreNeverFollowedAndTheWalkStopsAtTwelveLevels) {
  BackupFixture f;
  f.write("outside/secret.txt", "dehors");
  fs::rename(f.data / "outside", f.dir / "outside");
  fs::create_directory_symlink(f.dir / "outside", f.data / "link-folder");
  fs::create_symlink(f.dir / "outside" / "secret.txt", f.data / "link.txt");
  std::string deep12;
  for (int i = 0; i < 12; ++i) deep12 += "d/";
  f.write(deep12 + "twelve.txt", "12");
  f.write(deep12 + "d/thirteen.txt", "13");
  ListedBackup backup = f.run_created();
  Manifest m = manifest_of(f.root / backup.name);
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0].path, deep12 + "twelve.txt");
}

TEST(BackupRun, FailureRemovesTheStagingFolderAndIsRecordedUntilTheNextSuccess) {
  BackupFixture f;
  f.write("a.json", "{}");
  f.write("b.json", "{}");
  // Before the second file, the staging folder's "files" folder is replaced by a file: the copy
  // of b.json cannot be written.
  int asked = 0;
  f.context->should_stop = [&] {
    if (++asked == 2) {
      const fs::path staging = f.root / BackupFixture::names_under(f.root, ".partial-").at(0);
      fs::remove_all(staging / "files");
      write_file(staging / "files", "pas un dossier");
    }
    return false;
  };
  trovalen::testing::LogCapture logs;
  BackupOutcome outcome = f.run();
  const auto* failed = std::get_if<BackupFailed>(&outcome);
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->message.starts_with("écriture impossible (")) << failed->message;
  EXPECT_TRUE(BackupFixture::names_under(f.root, ".partial-").empty());
  EXPECT_TRUE(list_valid_backups(f.root).empty());
  BackupState state = f.context->state_copy();
  EXPECT_EQ(state.last_error, "Dernière sauvegarde échouée : " + failed->message);
  EXPECT_EQ(state.last_fingerprint, std::nullopt);
  EXPECT_EQ(parse_backup_state(read_file(f.data / "backup.json"))->last_error, state.last_error);
  EXPECT_EQ(logs.find(spdlog::level::warn, "sauvegarde impossible : écriture impossible (").size(), 1u);

  // A root whose media folder cannot be made fails before any staging folder.
  BackupState blocked;
  blocked.dir = (f.dir / "not-a-folder" / "x").string();
  write_file(f.dir / "not-a-folder", "fichier");
  auto context = f.make_context("1.0.94", blocked);
  BackupOutcome no_root = run_backup(*context, kReasonAutomatic, false);
  ASSERT_TRUE(std::holds_alternative<BackupFailed>(no_root));
  EXPECT_TRUE(std::get<BackupFailed>(no_root).message.starts_with("dossier de sauvegarde inaccessible ("));

  // The next successful run clears the error.
  f.context->should_stop = nullptr;
  f.run_created();
  EXPECT_EQ(f.context->state_copy().last_error, std::nullopt);
}

TEST(BackupRun, FinalNameOnlyWhenCompleteAndAStopLeavesTheStagingFolder) {
  BackupFixture f;
  for (int i = 0; i < 5; ++i) f.write(fmt::format("sounds/{}.mp3", i), fmt::format("son {}", i));
  int asked = 0;
  f.context->should_stop = [&asked] { return ++asked > 3; };
  EXPECT_TRUE(std::holds_alternative<BackupInterrupted>(f.run()));
  auto staging = BackupFixture::names_under(f.root, ".partial-");
  ASSERT_EQ(staging.size(), 1u);
  EXPECT_FALSE(fs::exists(f.root / staging[0] / "manifest.json"));
  EXPECT_TRUE(list_valid_backups(f.root).empty());
  EXPECT_EQ(f.context->state_copy(), BackupState{});  // nothing recorded
  EXPECT_FALSE(fs::exists(f.data / "backup.json"));

  // The next run makes its backup and leaves the recent staging folder alone (less than an hour).
  f.context->should_stop = nullptr;
  f.run_created();
  EXPECT_EQ(BackupFixture::names_under(f.root, ".partial-"), staging);
}

// A name the manifest rules refuse used to make every backup invalid: none was ever skipped or
// pruned, and a full backup followed every start and every half hour. Each trigger now gives a
// valid backup (the file left out with a note, or twins stored under distinct names), and the next
// run with nothing changed is skipped.
TEST(BackupRun, ANameTheManifestCannotHoldNoLongerMakesEveryBackupInvalid) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, bytes
    std::vector<std::string> stored;                         // the manifest's paths
    std::vector<std::string> left_out;
  };
  const Case cases[] = {
      {"a colon",
       {{"sounds/a:b.mp3", "SON"}, {"notes:1.txt", "n"}, {"ok.txt", "o"}},
       {"ok.txt"},
       {"notes:1.txt", "sounds/a:b.mp3"}},
      {"a backslash", {{"a\\b.json", "{}"}, {"ok.txt", "o"}}, {"ok.txt"}, {"a\\b.json"}},
      {"names equal but for case",
       {{"Sounds/Ding.mp3", "GRAND"}, {"sounds/ding.mp3", "petit"}, {"Notes.txt", "N"}, {"notes.txt", "n"}},
       {"Notes.txt", "Sounds/Ding.mp3", "notes~2.txt", "sounds/ding~2.mp3"},
       {}},
      {"names that are not UTF-8 and read the same",
       {{"a\xff.json", R"({"n": 1})"}, {"a\xfe.json", R"({"n": 2})"}, {"s\xff/x.mp3", "UN"}, {"s\xfe/x.mp3", "DEUX"}},
       {"a\xef\xbf\xbd.json", "a\xef\xbf\xbd~2.json", "s\xef\xbf\xbd/x.mp3", "s\xef\xbf\xbd/x~2.mp3"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackupFixture f;
    for (const auto& [rel, bytes] : c.files) f.write(rel, bytes);
    trovalen::testing::LogCapture logs;
    ListedBackup backup = f.run_created();
    ASSERT_EQ(list_valid_backups(f.root).size(), 1u);
    Manifest m = manifest_of(f.root / backup.name);
    std::vector<std::string> stored;
    std::string contents;
    for (const ManifestEntry& e : m.files) {
      stored.push_back(e.path);
      contents +=
          read_file(e.media ? f.root / "medias" / e.sha256 : join_slash_path(f.root / backup.name / "files", e.path));
      contents += "|";
    }
    EXPECT_EQ(stored, c.stored);
    // Every file that was kept is there with its own bytes: no twin hid the other.
    for (const auto& [rel, bytes] : c.files) {
      if (std::find(c.left_out.begin(), c.left_out.end(), rel) == c.left_out.end()) {
        EXPECT_NE(contents.find(bytes + "|"), std::string::npos) << bytes;
      }
    }
    std::vector<std::string> left_out;
    for (const LeftOutFile& note : m.left_out) {
      left_out.push_back(note.path);
      EXPECT_EQ(note.reason, "nom de fichier que les sauvegardes ne peuvent pas enregistrer");
      EXPECT_EQ(logs.find(spdlog::level::warn, "sauvegarde : " + note.path + " ignoré (").size(), 1u);
    }
    EXPECT_EQ(left_out, c.left_out);

    f.clock->advance(30 * 60'000);
    EXPECT_TRUE(std::holds_alternative<BackupSkipped>(f.run()));
  }
}

// Twins stored under distinct names keep them from run to run, and the media index tells them
// apart even when their sizes and times are equal.
TEST(BackupRun, MediaTwinsKeepTheirOwnContentAcrossRuns) {
  BackupFixture f;
  f.write("s\xff.mp3", "UN");
  f.write("s\xfe.mp3", "DE");
  const auto time = fs::last_write_time(f.data / "s\xff.mp3");
  fs::last_write_time(f.data / "s\xfe.mp3", time);
  f.run_created();
  f.write("settings.json", "{}");
  f.clock->advance(1000);
  ListedBackup second = f.run_created();
  Manifest m = manifest_of(f.root / second.name);
  ASSERT_EQ(m.files.size(), 3u);
  // In byte order of the names on disk: \xfe first.
  EXPECT_EQ(read_file(f.root / "medias" / entry_of(m, "s\xef\xbf\xbd.mp3")->sha256), "DE");
  EXPECT_EQ(read_file(f.root / "medias" / entry_of(m, "s\xef\xbf\xbd~2.mp3")->sha256), "UN");
  EXPECT_EQ(entry_of(m, "s\xef\xbf\xbd~2.mp3")->original_path, "s\xef\xbf\xbd.mp3");
}

// A JSON store whose secrets cannot be checked (the strict reader refuses it) used to be copied
// with its secrets; one too large to rebuild without them was read whole. Both are left out with a
// note; a large JSON file is checked while it is copied.
TEST(BackupRun, AJsonFileWhoseSecretsCannotBeCheckedIsNeverCopied) {
  BackupFixture f;
  f.write("bad-utf8.json", "{\"password\": \"SECRET-1\", \"x\": \"\xff\"}");
  std::string deep(200, '[');
  deep += "{\"api_key\": \"SECRET-2\"}" + std::string(200, ']');
  f.write("deep.json", deep);
  f.write("large-damaged.json", "{\"secret\": \"SECRET-3\", \"p\": \"" + std::string(1'100'000, 'p'));
  f.write("huge.json", "{\"password\": \"SECRET-4\", \"p\": \"" + std::string(kMaxScrubbedJsonBytes, 'p') + "\"}");
  f.write("large-clean.json", "{\"p\": \"" + std::string(1'100'000, 'p') + "\"}");
  ListedBackup backup = f.run_created();
  const std::string everything = BackupFixture::all_bytes_under(f.root);
  for (const char* secret : {"SECRET-1", "SECRET-2", "SECRET-3", "SECRET-4"}) {
    EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
  }
  Manifest m = manifest_of(f.root / backup.name);
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0].path, "large-clean.json");
  EXPECT_TRUE(m.files[0].media);
  EXPECT_EQ(m.left_out, (std::vector<LeftOutFile>{
                            {"bad-utf8.json", "JSON illisible : ses secrets ne peuvent pas être vérifiés"},
                            {"deep.json", "JSON illisible : ses secrets ne peuvent pas être vérifiés"},
                            {"huge.json", "JSON trop volumineux pour en retirer les secrets"},
                            {"large-damaged.json", "JSON illisible : ses secrets ne peuvent pas être vérifiés"},
                        }));
  EXPECT_TRUE(BackupFixture::names_under(f.root / "medias", ".tmp-").empty());
}

// Closing during the copy of a large file used to wait for the whole file: the stop is looked at
// between the pieces of a copy, and the piece copied so far is removed.
TEST(BackupRun, AStopDuringTheCopyOfALargeFileEndsTheRunBeforeTheFileEnds) {
  BackupFixture f;
  f.write("video.mp4", std::string(20 * kMediaChunkBytes, 'v'));
  int asked = 0;
  f.context->should_stop = [&asked] { return ++asked >= 3; };  // before the file, then two pieces
  EXPECT_TRUE(std::holds_alternative<BackupInterrupted>(f.run()));
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(BackupFixture::names_under(f.root / "medias").empty());
  EXPECT_EQ(f.context->state_copy(), BackupState{});
}

// A run after one changed store used to read and parse every kept backup's manifest again. The
// manifests are kept from run to run while their size and time are unchanged; the contents they
// name are still looked at each time, and a manifest changed by hand is read again.
TEST(BackupRun, KeptManifestsAreReadOnceAndTheirContentsCheckedEveryRun) {
  BackupFixture f;
  f.write("sounds/a.mp3", "AAAA");
  f.write("settings.json", "{}");
  f.run_created();
  const std::uint64_t after_first = f.context->manifests->parses();
  for (int i = 1; i <= 3; ++i) {
    f.write("settings.json", fmt::format("{{\"n\": {}}}", i));
    f.clock->advance(1000);
    f.run_created();
  }
  EXPECT_EQ(f.context->manifests->parses(), after_first + 3) << "only each new backup's manifest";
  f.clock->advance(1000);
  EXPECT_TRUE(std::holds_alternative<BackupSkipped>(f.run()));

  // A media copy cut short: no backup is valid any more, so the unchanged data is backed up again.
  const auto media = BackupFixture::names_under(f.root / "medias");
  ASSERT_EQ(media.size(), 1u);
  write_file(f.root / "medias" / media[0], "AA");
  f.clock->advance(1000);
  EXPECT_TRUE(std::holds_alternative<ListedBackup>(f.run()));
  EXPECT_EQ(read_file(f.root / "medias" / media[0]), "AAAA");

  // Every manifest changed by hand (another format): read again, and none counts.
  for (const std::string& name : BackupFixture::names_under(f.root, "20")) {
    std::string text = read_file(f.root / name / "manifest.json");
    text.replace(text.find("\"format\": 1"), 12, "\"format\": 22");
    write_file(f.root / name / "manifest.json", text);
  }
  SizeCache sizes;
  EXPECT_FALSE(has_valid_backup(f.root, sizes, *f.context->manifests));
}

TEST(BackupRun, FolderNamesKeepTheLocalTimeAndACleanedVersion) {
  testing_support::ScopedTimeZone paris("Europe/Paris");
  EXPECT_EQ(backup_folder_name(1'740'837'909'000, "1.0.94"), "2025-03-01_15-05-09_v1.0.94");
  EXPECT_EQ(backup_folder_name(1'740'837'909'000, "1.0 bêta/2"), "2025-03-01_15-05-09_v1.0bta2");
  EXPECT_EQ(backup_folder_name(1'740'837'909'000, " /"), "2025-03-01_15-05-09_v0");
  EXPECT_EQ(backup_folder_name(1'740'837'909'000, std::string(40, '9')),
            "2025-03-01_15-05-09_v" + std::string(30, '9'));
}

TEST(BackupRun, AtomicWriteLeavesNoTemporaryAndCreatesItsFolders) {
  trovalen::testing::TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "a" / "b" / "c.json", "{}"));
  EXPECT_EQ(read_file(dir / "a" / "b" / "c.json"), "{}");
  EXPECT_EQ(BackupFixture::names_under(dir / "a" / "b"), (std::vector<std::string>{"c.json"}));
  write_file(dir / "file", "x");
  EXPECT_FALSE(write_file_atomic(dir / "file" / "c.json", "{}"));
  EXPECT_EQ(random_name().size(), 32u);
  EXPECT_NE(random_name(), random_name());
}

}  // namespace
}  // namespace trovalen::backup
