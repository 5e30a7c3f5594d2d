#include "backup/backup_filter.h"

#include "backup/internal/backup_fixture_test.h"
#include "base/json.h"
#include "base/secret_members.h"
#include "settings/settings.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::backup {
namespace {

using testing_support::BackupFixture;

TEST(BackupFilter, ExcludedPathsFollowTheirRules) {
  struct Case {
    const char* rel;
    bool excluded;
  };
  const Case cases[] = {
      // Only the first folder counts, in any letter case.
      {"Logs/trovalen.log", true},
      {"CACHE/x.bin", true},
      {"tts-models/voice.onnx", true},
      {"Restore-Pending/a.json", true},
      {"sub/logs/x.json", false},
      {"logs", false},  // a file named like a folder
      // Top-level files by exact name.
      {"news.json", true},
      {"backup.json", true},
      {"overlay-key.json", true},
      {"valorant-key.json", true},
      {"trovalen.lock", true},
      {"sub/trovalen.lock", false},
      {"News.json", false},
      {"sub/news.json", false},
      // Temporary, set-aside and clutter files at any depth.
      {"settings.json.bak", true},
      {"settings.json.tmp", true},
      {"a/b/.TMP", true},
      {"tmp", false},
      {"settings.json.bak-1700000000", true},
      {"sounds/.tmp-0123abcd", true},
      {"x/clip.mp4.PARTIAL", true},
      {".partial", true},
      {"partial", false},
      {"a/Thumbs.db", true},
      {"desktop.ini", true},
      {"settings.json", false},
      {"sounds/ding.mp3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_excluded_path(c.rel), c.excluded) << c.rel;
}

TEST(BackupFilter, SecretsAreRemovedAtAnyDepthAndOnlyThenIsTheFileRewritten) {
  // Nothing to remove: the bytes stay as they are, order and spacing included.
  const std::string untouched = "{\"z\": 1,   \"a\": {\"Password\": \"x\", \"secret_key\": 2}}";
  EXPECT_EQ(remove_secrets_from_json(untouched), untouched);
  // Not JSON: its secrets cannot be checked, so it is not stored at all.
  EXPECT_EQ(remove_secrets_from_json("{ pas du json \"password\": 1"), std::nullopt);

  // One removal rewrites the whole file with sorted keys and two-space indentation.
  EXPECT_EQ(remove_secrets_from_json(R"({"host": "h", "password": "p"})"), "{\n  \"host\": \"h\"\n}");
  // A scenes' file with a byte-order mark is backed up too: as it is, or without its secrets.
  EXPECT_EQ(remove_secrets_from_json("\xef\xbb\xbf{\"a\": 1}"), "\xef\xbb\xbf{\"a\": 1}");
  EXPECT_EQ(remove_secrets_from_json("\xef\xbb\xbf{\"host\": \"h\", \"password\": \"p\"}"), "{\n  \"host\": \"h\"\n}");
  const std::string nested =
      R"({"z": [{"b": {"rcon_password": 5, "keep": true}}], "a": 1, "secret": {"deep": "x"}, "api_key": null})";
  EXPECT_EQ(remove_secrets_from_json(nested),
            "{\n  \"a\": 1,\n  \"z\": [\n    {\n      \"b\": {\n        \"keep\": true\n      }\n    }\n  ]\n}");

  boost::json::value value = *json::parse_strict(R"([{"x": {"sign_api_key": "k"}}, 1])");
  EXPECT_TRUE(remove_secret_keys(value));
  EXPECT_FALSE(remove_secret_keys(value));
}

// The scan that decides whether a JSON file may be copied as it is reads it in pieces; whatever the
// strict reader would refuse is "unchecked", never "clean".
TEST(BackupFilter, TheSecretScanReadsInPiecesAndNeverCallsARefusedFileClean) {
  struct Case {
    std::string text;
    SecretCheck expected;
  };
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "[";
  deep += "{\"a\": 1}";
  for (int i = 0; i < 5000; ++i) deep += "]";
  const Case cases[] = {
      {R"({"a": {"b": [1, "password"]}, "passwords": 2, "Password": 3})", SecretCheck::clean},
      {R"({"a": [{"b": {"rcon_password": 1}}]})", SecretCheck::has_secrets},
      {R"({"pass\u0077ord": "p"})", SecretCheck::has_secrets},  // escaped name
      {R"({"a": 1, "a": {"secret": 2}})", SecretCheck::has_secrets},
      {"{\"" + std::string(5000, 'k') + "password\": 1}", SecretCheck::clean},
      {" [1, 2] \r\n", SecretCheck::clean},
      {"7", SecretCheck::clean},
      {deep, SecretCheck::clean},  // deeper than the reader's limit, still checked
      {"{ pas du json", SecretCheck::unchecked},
      {"{\"a\": \"\xff\"}", SecretCheck::unchecked},  // bad UTF-8
      {"{\"a\": 1} {\"password\": 2}", SecretCheck::unchecked},
      {"{\"a\": 1} x", SecretCheck::unchecked},
      // A byte-order mark, which the scenes' file may carry, is read past; part of one is no JSON.
      {"\xef\xbb\xbf{}", SecretCheck::clean},
      {"\xef\xbb\xbf{\"password\": 1}", SecretCheck::has_secrets},
      {"\xef\xbb{}", SecretCheck::unchecked},
      {"", SecretCheck::unchecked},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan_json_for_secrets(c.text), c.expected) << c.text.substr(0, 80);
    // The same answer fed in small pieces (names and values cut anywhere; one byte at a time for
    // the short texts).
    JsonSecretScan scan;
    const std::size_t step = c.text.size() < 100 ? 1 : 61;
    for (std::size_t at = 0; at < c.text.size(); at += step) {
      if (!scan.feed(std::string_view(c.text).substr(at, step))) break;
    }
    EXPECT_EQ(scan.finish(), c.expected) << "in pieces: " << c.text.substr(0, 80);
  }
  // Too deep for the reader that builds the document: a secret cannot be removed, the file is not stored.
  std::string deep_secret = deep;
  deep_secret.replace(deep_secret.find("\"a\""), 3, "\"password\"");
  EXPECT_EQ(scan_json_for_secrets(deep_secret), SecretCheck::has_secrets);
  EXPECT_EQ(remove_secrets_from_json(deep_secret), std::nullopt);
  EXPECT_EQ(remove_secrets_from_json(deep), deep);
}

TEST(BackupFilter, TextFileKindsIgnoreLetterCase) {
  EXPECT_TRUE(has_text_extension("a/B.JSON"));
  EXPECT_TRUE(has_text_extension(".csv"));
  EXPECT_TRUE(has_text_extension("notes.Txt"));
  EXPECT_TRUE(has_text_extension("conf.toml"));
  EXPECT_FALSE(has_text_extension("a.j"));
  EXPECT_FALSE(has_text_extension("json"));
}

// Every store that keeps a secret member, small and past the size of a text file, is backed up
// without any secret value: the settings written by the settings store itself, and one store per
// listed member name, nested in objects and arrays.
TEST(BackupFilter, NoStoreCarriesASecretIntoABackupAtAnySize) {
  BackupFixture f;
  std::vector<std::string> secret_values;

  AppSettings settings;
  settings.sign_api_key = SecretText("CLE-DE-SIGNATURE-0001");
  secret_values.push_back("CLE-DE-SIGNATURE-0001");
  ASSERT_TRUE(save_app_settings(f.data / "settings.json", settings, true));

  const std::string padding(1'100'000, 'p');
  int n = 0;
  for (std::string_view member : kSecretMemberNames) {
    for (bool large : {false, true}) {
      const std::string value = fmt::format("SECRET-{}-{}", member, n++);
      secret_values.push_back(value);
      boost::json::object inner;
      inner[member] = value;
      inner["host"] = "127.0.0.1";
      boost::json::object store;
      store["games"] = boost::json::array{inner};
      store[member] = value;
      if (large) store["padding"] = padding;
      f.write(fmt::format("stores/{}{}.json", member, large ? "-large" : ""), json::to_pretty(store));
    }
  }
  // A large JSON file without secrets stays shared media, unchanged.
  f.write("gift-cache-large.json", "{\"padding\": \"" + padding + "\"}");

  ListedBackup backup = f.run_created();
  const std::string everything = BackupFixture::all_bytes_under(f.root);
  for (const std::string& value : secret_values) EXPECT_EQ(everything.find(value), std::string::npos) << value;
  // The scrubbed stores are still there, with what was not secret.
  EXPECT_NE(everything.find("127.0.0.1"), std::string::npos);
  EXPECT_TRUE(fs::exists(f.root / backup.name / "files" / "stores" / "password-large.json"));
  EXPECT_TRUE(fs::exists(f.root / backup.name / "files" / "settings.json"));
  EXPECT_FALSE(fs::exists(f.root / backup.name / "files" / "gift-cache-large.json"));
  EXPECT_EQ(list_valid_backups(f.root).size(), 1u);
}

}  // namespace
}  // namespace trovalen::backup
