#include "backup/backup_state.h"

#include "backup/internal/backup_fixture_test.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

namespace trovalen::backup {
namespace {

using testing_support::BackupFixture;
using trovalen::testing::read_file;
using trovalen::testing::write_file;

TEST(BackupRoots, DocumentsUnlessMissingOrInOneDrive) {
  fs::path data = "/home/u/.local/share/com.trovalen.zeza";
  auto roots = choose_backup_roots(data, fs::path("/home/u/local"), fs::path("/home/u/Documents"));
  EXPECT_EQ(roots.preferred_root, fs::path("/home/u/Documents/Trovalen ZEZA/Sauvegardes"));
  EXPECT_EQ(roots.fallback_root, fs::path("/home/u/local/Trovalen ZEZA/Sauvegardes"));

  for (const char* docs :
       {"C:\\Users\\A\\OneDrive - Entreprise\\Documents", "/d/OneDrive/Documents", "/home/A/ONEDRIVE-perso/Docs"}) {
    SCOPED_TRACE(docs);
    EXPECT_EQ(choose_backup_roots(data, fs::path("/l"), fs::path(docs)).preferred_root,
              fs::path("/l/Trovalen ZEZA/Sauvegardes"));
  }
  for (const char* docs : {"/home/A/OneDriveBackup/Docs", "/home/A/MyOneDrive/Documents"}) {
    SCOPED_TRACE(docs);
    EXPECT_EQ(choose_backup_roots(data, fs::path("/l"), fs::path(docs)).preferred_root,
              fs::path(docs) / "Trovalen ZEZA" / "Sauvegardes");
  }
  auto none = choose_backup_roots(data, std::nullopt, std::nullopt);
  EXPECT_EQ(none.preferred_root, data / ".." / "Trovalen ZEZA" / "Sauvegardes");
  EXPECT_EQ(none.fallback_root, none.preferred_root);
}

TEST(BackupState, TextRoundTripsAndReadingIsStrict) {
  BackupState state;
  state.dir = "/srv/sauvegardes";
  state.last_fingerprint = std::string(64, 'a');
  state.last_ok_ms = 1'700'000'000'000;
  state.last_bytes = 42;
  state.index["b/clip.mp4"] = MediaIndexEntry{10, 18'446'744'073'709'551'615u, std::string(64, 'f')};
  state.index["a.mp3"] = MediaIndexEntry{1, 0, std::string(64, '0')};
  const std::string text = backup_state_text(state);
  EXPECT_TRUE(text.starts_with("{\n  \"dir\": \"/srv/sauvegardes\",\n  \"last_fingerprint\": "));
  EXPECT_NE(text.find("\"last_version\": null"), std::string::npos);
  EXPECT_LT(text.find("a.mp3"), text.find("b/clip.mp4"));
  auto back = parse_backup_state(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, state);

  // Members are optional and unknown ones ignored.
  auto only_dir = parse_backup_state(R"({"dir": null, "plus_tard": 3})");
  ASSERT_TRUE(only_dir);
  EXPECT_EQ(*only_dir, BackupState{});

  for (const char* bad : {
           R"({"dir": "a", "dir": "b"})",                          // repeated member
           R"({"last_bytes": -1})",                                // wrong width
           R"({"last_ok_ms": "hier"})",                            // wrong type
           R"({"index": {"a": [1, 2]}})",                          // two elements
           R"({"index": {"a": [1, 18446744073709551616, "x"]}})",  // past 2^64 - 1 ns
           R"({"index": {"a": [1, 2, 3]}})",                       // digest not a text
           R"([])",
       }) {
    EXPECT_FALSE(parse_backup_state(bad)) << bad;
  }
}

TEST(BackupState, WrongValuesKeepTheirTexts) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"dir": 1})", "dir : texte attendu"},
      {R"({"last_error": []})", "last_error : texte attendu"},
      {R"({"last_ok_ms": 1.5})", "last_ok_ms : entier attendu"},
      {R"({"last_ok_ms": 9223372036854775808})", "last_ok_ms : entier attendu"},
      {R"({"last_bytes": null})", "last_bytes : entier positif attendu"},
      {R"({"index": []})", "index : objet attendu"},
      {R"({"index": {"a/b.mp3": [1, 2]}})", "index[a/b.mp3] : tableau de trois éléments attendu"},
      {R"({"index": {"a": {"size": 1}}})", "index[a] : tableau de trois éléments attendu"},
      {R"({"index": {"ok": [1, 2, "x"], "a.mp3": [1, -2, "x"]}})",
       "index[a.mp3] : taille, date et empreinte attendues"},
      {"[]", "objet JSON attendu"},
      // The texts are read before the numbers, whatever the file's order.
      {R"({"last_ok_ms": "hier", "last_error": 2})", "last_error : texte attendu"},
      {R"({"index": 1, "last_bytes": -1})", "last_bytes : entier positif attendu"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_backup_state(c.json);
    ASSERT_FALSE(parsed) << c.json;
    EXPECT_EQ(parsed.error(), c.error) << c.json;
  }
}

TEST(BackupState, DamagedFileFallsBackToItsPreviousVersionAndIsSetAside) {
  BackupFixture f;
  BackupState previous;
  previous.last_version = "1.0.93";
  write_file(f.data / "backup.json", "{ abîmé");
  write_file(f.data / "backup.json.bak", backup_state_text(previous));
  trovalen::testing::LogCapture logs;
  EXPECT_EQ(load_backup_state(f.data), previous);
  // Written back at once: a restart before the next run still finds it.
  EXPECT_EQ(parse_backup_state(read_file(f.data / "backup.json")), previous);
  EXPECT_EQ(BackupFixture::names_under(f.data, "backup.json.bak-").size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::warn, "sa version précédente a été reprise").size(), 1u);

  // Without a usable previous version: the defaults; no file at all: the defaults, silently.
  write_file(f.data / "backup.json", "[1]");
  fs::remove(f.data / "backup.json.bak");
  EXPECT_EQ(load_backup_state(f.data), BackupState{});
  logs.clear();
  EXPECT_EQ(load_backup_state(f.data), BackupState{});
  EXPECT_TRUE(logs.lines().empty());
}

TEST(BackupState, HandSetFolderIsUsedWhenAbsoluteAndOutsideTheDataFolder) {
  BackupFixture f;
  f.write("settings.json", "{}");
  struct Case {
    std::string dir;
    std::string error;  // empty: the backup goes there
  };
  const Case cases[] = {
      {(f.dir / "ailleurs").string(), ""},
      {"sauvegardes", "n'est pas un chemin complet"},
      {(f.data / "copies").string(), "est dans le dossier des données"},
      {f.data.string() + "/", "est dans le dossier des données"},
      {(f.data / "sub" / ".." / ".." / "data").string(), "est dans le dossier des données"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    BackupState state;
    state.dir = c.dir;
    auto context = f.make_context("1.0.94", state);
    BackupOutcome outcome = run_backup(*context, kReasonAutomatic, true);
    BackupState after = context->state_copy();
    EXPECT_EQ(after.dir, c.dir);  // never dropped by the program
    auto saved = parse_backup_state(read_file(f.data / "backup.json"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->dir, c.dir);
    if (c.error.empty()) {
      const auto* listed = std::get_if<ListedBackup>(&outcome);
      ASSERT_NE(listed, nullptr);
      EXPECT_TRUE(fs::exists(fs::path(c.dir) / listed->name / "manifest.json"));
      EXPECT_EQ(after.last_error, std::nullopt);
    } else {
      const auto* failed = std::get_if<BackupFailed>(&outcome);
      ASSERT_NE(failed, nullptr);
      EXPECT_NE(failed->message.find(c.error), std::string::npos) << failed->message;
      ASSERT_TRUE(after.last_error);
      EXPECT_TRUE(after.last_error->starts_with("Dernière sauvegarde échouée : le dossier de sauvegarde "));
      EXPECT_FALSE(fs::exists(f.data / "copies"));
    }
  }
}

TEST(BackupState, FallbackRootServesWhenThePreferredOneCannotBeCreated) {
  BackupFixture f;
  f.write("settings.json", "{}");
  write_file(f.dir / "Documents", "un fichier à la place du dossier");
  trovalen::testing::LogCapture logs;
  ListedBackup backup = f.run_created();
  EXPECT_TRUE(fs::exists(f.fallback / backup.name / "manifest.json"));
  EXPECT_EQ(logs.find(spdlog::level::warn, "utilisé à la place").size(), 1u);
}

}  // namespace
}  // namespace trovalen::backup
