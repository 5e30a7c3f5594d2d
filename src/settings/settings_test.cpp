#include "settings/settings.h"

#include "base/json.h"
#include "base/store_contract_test.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "platform/secret_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>

namespace trovalen {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A secret store that refuses everything (no keyring, no writable folder).
class BrokenSecretStore final : public platform::SecretStore {
 public:
  static platform::PlatformError closed() {
    return platform::PlatformError{platform::PlatformErrorKind::secret_service, "coffre fermé", {}, 0};
  }
  std::expected<std::optional<std::string>, platform::PlatformError> get(std::string_view) override {
    return std::unexpected(closed());
  }
  std::expected<void, platform::PlatformError> set(std::string_view, std::string_view) override {
    return std::unexpected(closed());
  }
  std::expected<void, platform::PlatformError> remove(std::string_view) override { return std::unexpected(closed()); }
};

struct Fixture {
  TempDir dir;
  std::shared_ptr<platform::FileSecretStore> secrets =
      std::make_shared<platform::FileSecretStore>(dir / "secrets" / "credentials");
  fs::path settings_path() const { return dir / "settings.json"; }
  SettingsLoad load() { return load_app_settings(dir.path(), secrets); }
};

TEST(Settings, MissingFileAndEmptyObjectGiveTheDefaultsSilently) {
  for (const char* content : {static_cast<const char*>(nullptr), "{}"}) {
    Fixture f;
    if (content) write_file(f.settings_path(), content);
    testing::LogCapture logs;
    auto loaded = f.load();
    EXPECT_FALSE(loaded.notice);
    AppSettings s = loaded.store->snapshot();
    EXPECT_EQ(s, AppSettings{});
    EXPECT_EQ(json::to_compact(json::to_json(settings_view(s))),
              R"({"tiktok_username":null,"sounds_muted":false,"sound_output_device":null,"auto_connect":true,)"
              R"("close_to_tray":true,"tests_on_pages":true,"system":"linux"})");
    EXPECT_TRUE(logs.lines().empty());
  }
}

TEST(Settings, UnreadableFilesAreSetAsideWithOneNotice) {
  const char* bad_files[] = {
      R"({"auto_connect": null})",     R"({"force_send": null})", R"({"close_to_tray": true, "close_to_tray": false})",
      R"({"game_folders": {"x": 3}})", R"({} trailing)",          "[]",
  };
  for (const char* bad : bad_files) {
    SCOPED_TRACE(bad);
    Fixture f;
    write_file(f.settings_path(), bad);
    auto loaded = f.load();
    ASSERT_TRUE(loaded.notice);
    EXPECT_NE(
        loaded.notice->find("Le fichier settings.json était illisible : il a été mis de côté (settings.json.bak-"),
        std::string::npos)
        << *loaded.notice;
    EXPECT_EQ(loaded.store->snapshot(), AppSettings{});
    EXPECT_FALSE(fs::exists(f.settings_path()));
  }
}

// The set-aside files of settings.json in the folder, by name, with what each holds.
std::map<std::string, std::string> set_aside_settings(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, std::regex(R"(settings\.json\.bak-[0-9]+)"))) continue;
    found[std::regex_replace(name, std::regex("[0-9]+$"), "N")] =
        fs::is_directory(entry.path()) ? "folder: " + read_file(entry.path() / "notes.txt") : read_file(entry.path());
  }
  return found;
}

std::vector<std::string> settings_warnings(const testing::LogCapture& logs) {
  std::vector<std::string> out;
  for (const auto& line : logs.lines()) {
    if (line.level == spdlog::level::warn && line.message.find("settings.json") != std::string::npos)
      out.push_back(std::regex_replace(line.message, std::regex(R"(bak-[0-9]+)"), "bak-N"));
  }
  return out;
}

// settings.json made unreadable by its access rights was replaced at the next change without a
// trace, and a folder in its place answered the change with « Is a directory » alone. At a change
// the unread file is set aside first; a folder stays, the change is refused in French with its log
// line, the settings changed before it stay in memory, and the next change once the folder is gone
// writes them all. At the start both are set aside with one notice.
TEST(Settings, StopFaultASettingsFileThatCouldNotBeReadWasReplacedUnseen) {
  const std::string theirs = R"({"tiktok_username": "theirs"})";
  struct Case {
    const char* name;
    bool at_start;                               // made so before the load, else after it
    std::function<void(const fs::path&)> spoil;  // what another program did to settings.json
    bool refuses_reading;                        // its rights refuse reading it
    std::string answer;                          // of the change; empty: it succeeds
    std::map<std::string, std::string> aside;    // what is set aside
    std::optional<std::string> notice;           // the start-up notice
  };
  const auto folder = [](const fs::path& path) {
    fs::remove(path);
    write_file(path / "notes.txt", "à moi");
  };
  const auto rewrite = [&](const fs::path& path) { write_file(path, theirs); };
  const std::string set_aside_notice =
      "Le fichier settings.json était illisible : il a été mis de côté (settings.json.bak-N) et remplacé par un "
      "fichier vide.";
  const Case cases[] = {
      {"rights refuse reading, found at a change", false, rewrite, true, "", {{"settings.json.bak-N", theirs}}, {}},
      {"a folder in its place, found at a change",
       false,
       folder,
       false,
       "un dossier occupe la place du fichier",
       {},
       {}},
      {"rights refuse reading at the start",
       true,
       rewrite,
       true,
       "",
       {{"settings.json.bak-N", theirs}},
       set_aside_notice},
      {"a folder in its place at the start",
       true,
       folder,
       false,
       "",
       {{"settings.json.bak-N", "folder: à moi"}},
       "Un dossier occupait la place du fichier settings.json : il a été mis de côté (settings.json.bak-N) et "
       "remplacé par un fichier vide."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    ASSERT_TRUE(f.load().store->update([](AppSettings& s) { s.tiktok_username = "host"; }));
    std::optional<files::ReadFailureForTesting> refused;
    const auto spoil = [&] {
      c.spoil(f.settings_path());
      if (c.refuses_reading) refused.emplace(f.settings_path(), std::make_error_code(std::errc::permission_denied));
    };
    if (c.at_start) spoil();
    testing::LogCapture logs;
    auto loaded = f.load();
    // Set aside, the file is gone from its name: the refusal went with it.
    if (c.at_start) refused.reset();
    ASSERT_TRUE(loaded.store->update([](AppSettings& s) { s.sounds_muted = true; }));
    if (!c.at_start) spoil();
    const AppSettings before = loaded.store->snapshot();
    auto changed = loaded.store->update([](AppSettings& s) { s.close_to_tray = false; });
    refused.reset();

    EXPECT_EQ(loaded.notice ? std::regex_replace(*loaded.notice, std::regex("bak-[0-9]+"), "bak-N") : "",
              c.notice.value_or(""));
    EXPECT_EQ(set_aside_settings(f.dir.path()), c.aside);
    if (c.answer.empty()) {
      ASSERT_TRUE(changed) << changed.error();
      EXPECT_FALSE(loaded.store->snapshot().close_to_tray);
    } else {
      ASSERT_FALSE(changed);
      EXPECT_EQ(changed.error(), c.answer);
      EXPECT_EQ(loaded.store->snapshot(), before) << "the refused change alone is left out";
      EXPECT_EQ(read_file(f.settings_path() / "notes.txt"), "à moi");
      EXPECT_EQ(settings_warnings(logs).back(),
                fmt::format("réglages non enregistrés dans {} : {}", f.settings_path().string(), c.answer));
      fs::rename(f.settings_path(), f.dir / "moved away");
      ASSERT_TRUE(loaded.store->update([](AppSettings& s) { s.tests_on_pages = false; }));
    }
    if (c.refuses_reading && !c.at_start) {
      EXPECT_THAT(settings_warnings(logs),
                  ::testing::Contains("Le fichier settings.json n'a pas pu être lu (accès refusé) : il a été mis de "
                                      "côté (settings.json.bak-N) avant d'être remplacé."));
    }

    // What the store holds is on disk: the next start finds every change made since the load.
    const AppSettings next = f.load().store->snapshot();
    EXPECT_EQ(next, loaded.store->snapshot());
    EXPECT_TRUE(next.sounds_muted);
    EXPECT_EQ(next.tiktok_username, c.at_start ? std::nullopt : std::optional<std::string>("host"));
  }
}

TEST(Settings, BackupIsTakenBackWhenTheFileIsDamaged) {
  Fixture f;
  write_file(f.settings_path(), "{ damaged");
  write_file(f.dir / "settings.json.bak", R"({"tiktok_username": "host", "close_to_tray": false})");
  testing::LogCapture logs;
  auto loaded = f.load();
  ASSERT_TRUE(loaded.notice);
  EXPECT_EQ(*loaded.notice,
            "Le fichier settings.json était illisible : sa version précédente a été reprise (le fichier abîmé est mis "
            "de côté).");
  EXPECT_EQ(loaded.store->snapshot().tiktok_username, "host");
  EXPECT_FALSE(loaded.store->snapshot().close_to_tray);
  EXPECT_EQ(
      logs.find(spdlog::level::warn, f.settings_path().string() + " illisible : version précédente reprise").size(),
      1u);
}

TEST(Settings, SettingsTakenBackFromTheBackupSurviveTheNextStart) {
  Fixture f;
  write_file(f.settings_path(), "{ damaged");
  write_file(f.dir / "settings.json.bak", R"({"tiktok_username": "host"})");
  ASSERT_EQ(f.load().store->snapshot().tiktok_username, "host");
  ASSERT_TRUE(fs::exists(f.settings_path())) << "written back at once";
  // The second start finds the file and keeps the name, without a word.
  auto again = f.load();
  EXPECT_EQ(again.store->snapshot().tiktok_username, "host");
  EXPECT_FALSE(again.notice);
}

TEST(Settings, RetiredGamesAreDroppedInMemoryAndLoggedOnce) {
  Fixture f;
  write_file(f.settings_path(), R"({"force_send": ["fs25", "fs22", "fs25", "FS25"],
    "game_folders": {"fs25": "C:/x", "fs22": "C:/y"}, "mod_versions": {"fs25": "1.0"}})");
  testing::LogCapture logs;
  AppSettings s = f.load().store->snapshot();
  EXPECT_EQ(s.force_send, (std::vector<std::string>{"fs22", "FS25"}));
  EXPECT_FALSE(s.game_folders.contains("fs25"));
  EXPECT_TRUE(s.game_folders.contains("fs22"));
  EXPECT_FALSE(s.mod_versions.contains("fs25"));
  EXPECT_EQ(logs.find(spdlog::level::warn, "réglages : jeu fs25 retiré de l'app, ses réglages sont ignorés").size(),
            1u);
  EXPECT_NE(read_file(f.settings_path()).find("fs25"), std::string::npos) << "the file is rewritten only by a save";

  Fixture only_versions;
  write_file(only_versions.settings_path(), R"({"mod_versions": {"fs25": "1.0"}})");
  testing::LogCapture quiet;
  EXPECT_TRUE(only_versions.load().store->snapshot().mod_versions.empty());
  EXPECT_TRUE(quiet.find(spdlog::level::warn, "retiré").empty());
}

TEST(Settings, ChangesAreWrittenInOrderAndUnknownKeysDisappear) {
  Fixture f;
  write_file(f.settings_path(), R"({"unknown": 1, "tiktok_username": "host"})");
  auto store = f.load().store;
  auto changed = store->update([](AppSettings& s) { s.close_to_tray = false; });
  ASSERT_TRUE(changed);
  EXPECT_FALSE(changed->close_to_tray);
  EXPECT_EQ(read_file(f.settings_path()),
            "{\n"
            "  \"tiktok_username\": \"host\",\n"
            "  \"sign_api_key\": null,\n"
            "  \"force_send\": [],\n"
            "  \"sounds_muted\": false,\n"
            "  \"sound_output_device\": null,\n"
            "  \"auto_connect\": true,\n"
            "  \"close_to_tray\": false,\n"
            "  \"tray_notice_shown\": false,\n"
            "  \"game_folders\": {},\n"
            "  \"tests_on_pages\": true,\n"
            "  \"mod_versions\": {},\n"
            "  \"hosted_base_url\": \"https://overlays.trovalen.app\"\n"
            "}");
}

TEST(Settings, FailedSaveKeepsTheRecordInMemory) {
  Fixture f;
  auto store = f.load().store;
  // A folder where the file should be makes the final rename fail, as root too.
  fs::create_directories(f.settings_path() / "occupied");
  auto changed = store->update([](AppSettings& s) { s.close_to_tray = false; });
  ASSERT_FALSE(changed);
  EXPECT_FALSE(changed.error().empty());
  EXPECT_TRUE(store->snapshot().close_to_tray);
}

TEST(Settings, KeyFromAnOlderFileMovesToTheSecretStoreAndLeavesNoCopy) {
  Fixture f;
  const std::string key = "euler_SECRET_1234";
  // An older file with the key, a backup holding it, and a damaged set-aside copy holding it.
  write_file(f.settings_path(), R"({"tiktok_username": "host", "sign_api_key": ")" + key + R"("})");
  write_file(f.dir / "settings.json.bak", R"({"sign_api_key": ")" + key + R"(", "auto_connect": false})");
  write_file(f.dir / "settings.json.bak-1700000000", R"({"sign_api_key": ")" + key + R"(", oops)");

  auto loaded = f.load();
  AppSettings s = loaded.store->snapshot();
  ASSERT_TRUE(s.sign_api_key);
  EXPECT_EQ(s.sign_api_key->reveal(), key) << "the live connection still gets the key";
  EXPECT_EQ(f.secrets->get(kSignKeySecretName).value(), key);
  for (const auto& entry : fs::directory_iterator(f.dir.path())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(read_file(entry.path()).find(key), std::string::npos) << entry.path();
    }
  }
  EXPECT_EQ(fmt::format("{}", *s.sign_api_key), "[masqué]");
  EXPECT_EQ(json::to_compact(json::to_json(settings_view(s))).find(key), std::string::npos);

  // Next start: the key comes from the secret store.
  Fixture& again = f;
  EXPECT_EQ(again.load().store->snapshot().sign_api_key->reveal(), key);
}

TEST(Settings, KeyStaysInTheFileWhileTheSecretStoreRefusesIt) {
  TempDir dir;
  write_file(dir / "settings.json", R"({"sign_api_key": "k-123"})");
  auto store = load_app_settings(dir.path(), std::make_shared<BrokenSecretStore>()).store;
  ASSERT_TRUE(store->update([](AppSettings& s) { s.sounds_muted = true; }));
  EXPECT_NE(read_file(dir / "settings.json").find("\"sign_api_key\": \"k-123\""), std::string::npos)
      << "no key may be lost";
}

TEST(Settings, AKeyChangeWhoseSaveFailsLeavesTheSecretStoreAsItWas) {
  Fixture f;
  auto store = f.load().store;
  ASSERT_TRUE(store->update([](AppSettings& s) { s.sign_api_key = SecretText("old-key"); }));
  // A folder where the file should be makes the save fail.
  fs::remove(f.settings_path());
  fs::create_directories(f.settings_path() / "occupied");
  EXPECT_FALSE(store->update([](AppSettings& s) { s.sign_api_key = SecretText("new-key"); }));
  EXPECT_EQ(f.secrets->get(kSignKeySecretName).value(), "old-key") << "the next start keeps the old key";
  EXPECT_FALSE(store->update([](AppSettings& s) { s.sign_api_key.reset(); }));
  EXPECT_EQ(f.secrets->get(kSignKeySecretName).value(), "old-key") << "a failed removal loses nothing";
  EXPECT_EQ(store->snapshot().sign_api_key->reveal(), "old-key");

  // Without an earlier key, a failed first key leaves the store empty.
  Fixture g;
  auto fresh = g.load().store;
  fs::create_directories(g.settings_path() / "occupied");
  EXPECT_FALSE(fresh->update([](AppSettings& s) { s.sign_api_key = SecretText("first-key"); }));
  EXPECT_EQ(g.secrets->get(kSignKeySecretName).value(), std::nullopt);
}

TEST(Settings, SecretStoreFailuresAreWordedForTheLog) {
  using platform::PlatformError;
  using platform::PlatformErrorKind;
  const std::pair<PlatformError, std::string> cases[] = {
      {{PlatformErrorKind::secret_service, "bus fermé", {}, 0}, "trousseau du système indisponible : bus fermé"},
      {{PlatformErrorKind::secret_not_stored, {}, {}, 0}, "trousseau du système : secret non enregistré"},
      {{PlatformErrorKind::file_unreadable, "Permission denied", "/c/creds", 0},
       "lecture de /c/creds impossible : Permission denied"},
      {{PlatformErrorKind::file_damaged, {}, "/c/creds", 2}, "fichier des identifiants /c/creds illisible (ligne 2)"},
      {{PlatformErrorKind::file_unwritable, "No space left on device", "/c/creds", 0},
       "écriture de /c/creds impossible : No space left on device"},
      {{PlatformErrorKind::unsupported, {}, {}, 0}, "aucun coffre disponible"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(secret_store_error_text(error), text);
}

TEST(Settings, NewKeyGoesToTheSecretStoreNotTheFile) {
  Fixture f;
  auto store = f.load().store;
  ASSERT_TRUE(store->update([](AppSettings& s) { s.sign_api_key = SecretText("new-key"); }));
  EXPECT_EQ(f.secrets->get(kSignKeySecretName).value(), "new-key");
  EXPECT_EQ(read_file(f.settings_path()).find("new-key"), std::string::npos);
  ASSERT_TRUE(store->update([](AppSettings& s) { s.sign_api_key.reset(); }));
  EXPECT_EQ(f.secrets->get(kSignKeySecretName).value(), std::nullopt);
}

// The store contract, with no secret store.
struct SettingsStoreFile {
  using Store = SettingsLoad;
  static fs::path file_name() { return "settings.json"; }
  static std::string sample_text() { return R"({"tiktok_username": "host", "close_to_tray": false})"; }
  static Store load(const fs::path& folder) { return load_app_settings(folder, nullptr); }
  static bool holds_defaults(const Store& store) { return store.store->snapshot() == AppSettings{}; }
  static bool holds_sample(const Store& store) {
    const AppSettings s = store.store->snapshot();
    return s.tiktok_username == "host" && !s.close_to_tray;
  }
  static void change_and_save(Store& store) {
    (void)store.store->update([](AppSettings& s) { s.sounds_muted = !s.sounds_muted; });
  }
};

}  // namespace
}  // namespace trovalen

TROVALEN_STORE_FILE_CONTRACT(Settings, trovalen::SettingsStoreFile);
