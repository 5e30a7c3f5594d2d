// The speech settings store: tts.json read, written and replaced, the terms flag.
#include "tts/tts_settings.h"

#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace trovalen::tts {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct TtsStoreFile {
  using Store = TtsSettingsLoad;
  static fs::path file_name() { return "tts.json"; }
  static std::string sample_text() { return R"({"enabled": true, "rate": 130})"; }
  static Store load(const fs::path& folder) { return load_tts_settings(folder, nullptr); }
  static bool holds_defaults(const Store& store) { return store.settings->current_config() == TtsConfig{}; }
  static bool holds_sample(const Store& store) {
    const TtsConfig c = store.settings->current_config();
    return c.enabled && c.rate == 130;
  }
  static void change_and_save(Store& store) {
    TtsConfig c = store.settings->current_config();
    c.volume = 42;
    (void)store.settings->save(c);
  }
};

TEST(TtsSettings, DamagedFileWarnsAndTakesItsBackupBack) {
  TempDir dir;
  write_file(dir / "tts.json", "{ abîmé");
  write_file(dir / "tts.json.bak", R"({"enabled": true, "rate": 7})");
  TtsSettingsLoad loaded = load_tts_settings(dir.path(), nullptr);
  ASSERT_TRUE(loaded.warning);
  EXPECT_EQ(*loaded.warning,
            "Le fichier tts.json était illisible : sa version précédente a été reprise (le fichier abîmé est mis de "
            "côté).");
  EXPECT_TRUE(loaded.settings->current_config().enabled);
  EXPECT_EQ(loaded.settings->current_config().rate, 50) << "normalised in memory";
  EXPECT_NE(read_file(dir / "tts.json").find("\"rate\": 7"), std::string::npos) << "the backup's own content";

  TempDir alone;
  write_file(alone / "tts.json", "[1,");
  TtsSettingsLoad defaults = load_tts_settings(alone.path(), nullptr);
  ASSERT_TRUE(defaults.warning);
  EXPECT_TRUE(
      defaults.warning->starts_with("Le fichier tts.json était illisible : il a été mis de côté (tts.json.bak-"))
      << *defaults.warning;
  EXPECT_EQ(defaults.settings->current_config(), TtsConfig{});
}

TEST(TtsSettings, MissingFileIgnoresItsBackupAndOldVoicesFileIsDeleted) {
  TempDir dir;
  write_file(dir / "tts.json.bak", R"({"enabled": true})");
  write_file(dir / "tts-edge-voices.json", "[]");
  TtsSettingsLoad loaded = load_tts_settings(dir.path(), nullptr);
  EXPECT_FALSE(loaded.warning);
  EXPECT_FALSE(loaded.settings->current_config().enabled);
  EXPECT_FALSE(fs::exists(dir / "tts-edge-voices.json"));
  EXPECT_FALSE(fs::exists(dir / "tts.json")) << "loading writes nothing";
}

TEST(TtsSettings, SaveNormalisesInstallsAndKeepsTheTermsAccepted) {
  TempDir dir;
  write_file(dir / "tts.json", R"({"supertonic_terms_accepted": true})");
  auto terms = std::make_shared<TermsFlag>(false);
  TtsSettingsLoad loaded = load_tts_settings(dir.path(), terms);
  EXPECT_TRUE(terms->load()) << "the flag follows the loaded settings";
  std::shared_ptr<const CompiledTtsConfig> before = loaded.settings->current();

  TtsConfig config;
  config.rate = 999;
  config.block = {"@Zoe", "zoe"};
  auto saved = loaded.settings->save(config);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->rate, 200);
  EXPECT_TRUE(saved->supertonic_terms_accepted) << "once accepted, a save keeps it";
  EXPECT_EQ(loaded.settings->current()->block_norm, (std::vector<std::string>{"zoe"}));
  EXPECT_EQ(before->config.rate, 100) << "a reader's reference keeps its settings";
  EXPECT_EQ(load_tts_settings(dir.path(), nullptr).settings->current_config(), *saved);

  // A save that cannot write changes nothing.
  fs::remove(dir / "tts.json");
  fs::create_directory(dir / "tts.json");
  write_file(dir / "tts.json" / "x", "");
  TtsConfig other = *saved;
  other.volume = 10;
  auto failed = loaded.settings->save(other);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Impossible d'enregistrer les réglages TTS : ")) << failed.error();
  EXPECT_EQ(loaded.settings->current_config().volume, 80);
}

// A banned word cut at 60 characters kept the space the cut ended on; the next load trimmed it,
// so the settings read back after a restart were not those saved.
TEST(TtsSettings, ABannedWordCutOnASpaceReadsBackTheSameAfterARestart) {
  TempDir dir;
  TtsSettingsLoad loaded = load_tts_settings(dir.path(), nullptr);
  TtsConfig config;
  config.banned_words = {std::string(59, 'a') + " suite", "court"};
  auto saved = loaded.settings->save(config);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->banned_words, (std::vector<std::string>{std::string(59, 'a'), "court"}));
  const std::string file = read_file(dir / "tts.json");
  TtsSettingsLoad restarted = load_tts_settings(dir.path(), nullptr);
  EXPECT_EQ(restarted.settings->current_config(), *saved);
  (void)restarted.settings->save(restarted.settings->current_config());
  EXPECT_EQ(read_file(dir / "tts.json"), file);
}

}  // namespace
}  // namespace trovalen::tts

TROVALEN_STORE_FILE_CONTRACT(TtsSettings, trovalen::tts::TtsStoreFile);
