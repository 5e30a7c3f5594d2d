#include "voice_packs/piper_engine.h"

#include "async/runtime.h"
#include "base/json.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "voice_packs/verification.h"
#include "voice_packs/voice_pack_fixture_for_test.h"

#include <boost/json/array.hpp>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace trovalen::voice_packs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trovalen::testing::LogCapture;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;

const std::string kVoice = "fr_FR-mls-medium#25";

// The Piper pack installed with the stand-in program, and its engine.
struct Piper {
  TempDir dir;
  fs::path voices = dir / "voices";
  fs::path log = dir / "piper.log";
  test_fakes::PackFiles files{
      {"piper-fr-mls/piper/piper", read_file(TROVALEN_FAKE_PIPER)},
      {"piper-fr-mls/piper/espeak-ng-data/fr_dict", "dictionnaire"},
      {"piper-fr-mls/voices/fr_FR-mls-medium.onnx", "modèle"},
  };
  std::shared_ptr<const VoiceManifest> manifest = std::make_shared<const VoiceManifest>(test_fakes::manifest_of(files));
  std::shared_ptr<PackTable> table = std::make_shared<PackTable>(voices, dir / "tts-tmp");
  async::Runtime runtime;
  PiperEngine engine;

  explicit Piper(PiperEngineOptions options = {}) : engine(table, manifest, runtime.blocking_pool(), options) {
    test_fakes::write_pack(voices, files);
    table->update_pack_states(*manifest, std::vector<std::uint8_t>(manifest->files.size(), 1));
    ::setenv("FAKE_PIPER_LOG", log.c_str(), 1);
  }
  ~Piper() { ::unsetenv("FAKE_PIPER_LOG"); }

  tts::SynthResult say(std::string text, std::string voice = kVoice, std::uint16_t rate = 100, std::int16_t pitch = 0) {
    return runtime.run_blocking(engine.synthesize(std::move(text), std::move(voice), rate, pitch));
  }
  // What the program was given, one record per run.
  std::vector<boost::json::object> runs() const {
    std::vector<boost::json::object> out;
    if (!fs::exists(log)) return out;
    const std::string text = read_file(log);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      out.push_back(json::parse_strict(text.substr(start, end - start))->as_object());
      start = end + 1;
    }
    return out;
  }
  bool sounds_left() const {
    if (!fs::exists(table->temp_folder())) return false;
    return !fs::is_empty(table->temp_folder());
  }
};

std::string text_of(const boost::json::value& value) { return std::string(value.as_string()); }

TEST(PiperEngine, RunsTheProgramWithItsCommandLineAndTheNormalisedTextAsOneLine) {
  Piper p;
  const auto sound = p.say("Rendez-vous\n à 21h  pour 3 € !!!", kVoice, 130);
  ASSERT_TRUE(sound) << sound.error();
  EXPECT_EQ(sound->format, "wav");
  EXPECT_FALSE(sound->duration_ms);
  EXPECT_EQ(sound->bytes.substr(0, 4), "RIFF");
  const auto runs = p.runs();
  ASSERT_EQ(runs.size(), 1u);
  const fs::path pack = p.voices / "piper-fr-mls";
  const auto& args = runs[0].at("args").as_array();
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(text_of(args[0]), "--model");
  EXPECT_EQ(text_of(args[1]), (pack / "voices/fr_FR-mls-medium.onnx").string());
  EXPECT_EQ(text_of(args[2]), "--speaker");
  EXPECT_EQ(text_of(args[3]), "25");
  EXPECT_EQ(text_of(args[4]), "--length_scale");
  EXPECT_EQ(text_of(args[5]), "0.769");
  EXPECT_EQ(text_of(args[6]), "--output_file");
  const std::string output(args[7].as_string());
  EXPECT_TRUE(output.starts_with((p.table->temp_folder() / "piper-").string())) << output;
  EXPECT_EQ(fs::path(output).filename().string().size(), std::string("piper-.wav").size() + 36);
  EXPECT_EQ(text_of(args[8]), "--quiet");
  EXPECT_EQ(text_of(runs[0].at("folder")), (pack / "piper").string());
  EXPECT_EQ(text_of(runs[0].at("input")), "Rendez-vous à vingt et une heures pour trois euros !\n");
  EXPECT_FALSE(fs::exists(output));

  // The same sound raised by the pitch setting: another voice, the same length.
  const auto raised = p.say("Bonjour", kVoice, 100, 40);
  ASSERT_TRUE(raised);
  const auto plain = p.say("Bonjour");
  ASSERT_TRUE(plain);
  EXPECT_EQ(raised->bytes.size(), plain->bytes.size());
  EXPECT_NE(raised->bytes, plain->bytes);
}

TEST(PiperEngine, SaysWhyAProgramGaveNoSound) {
  // The hanging program meets a short time limit; the others end on their own and keep the usual
  // one: on a loaded machine the program's start and its 16 MiB took longer than the short limit,
  // which then answered for them.
  PiperEngineOptions quick;
  quick.time_limit = 300ms;
  Piper hanging(quick);
  Piper p;
  const struct {
    Piper* engine;
    const char* text;
    const char* error;
  } cases[] = {
      {&hanging, "dors", "Voix Piper : délai dépassé."},
      {&p, "muet", "Voix Piper : aucun son produit."},
      {&p, "énorme", "Voix Piper : message trop long."},
      {&p, "pas un son", "Voix Piper : son invalide."},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(test_fakes::error_of(c.engine->say(c.text)), c.error) << c.text;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.text;
    EXPECT_FALSE(c.engine->sounds_left()) << c.text;
  }
  // Exactly the largest size is taken.
  const auto largest = p.say("limite");
  ASSERT_TRUE(largest) << largest.error();
  EXPECT_EQ(largest->bytes.size(), kPiperMaxSoundBytes);
}

TEST(PiperEngine, LogsTheEndOfTheErrorsOfAProgramThatFailedWithoutCuttingACharacter) {
  Piper p;
  LogCapture logs;
  EXPECT_EQ(test_fakes::error_of(p.say("erreur")), "Voix Piper : la synthèse a échoué.");
  std::string tail;
  for (int i = 0; i < 297; ++i) tail += "é";
  EXPECT_EQ(logs.find(spdlog::level::warn, "piper : code Some(1) : " + tail + "fin").size(), 1u);
}

TEST(PiperEngine, ChecksTheVoiceThenThePackThenTheTextBeforeAnyRun) {
  Piper p;
  EXPECT_EQ(test_fakes::error_of(p.say("Bonjour", "FR_fr-mls-medium#25")),
            "Voix Piper inconnue (FR_fr-mls-medium#25).");
  EXPECT_EQ(test_fakes::error_of(p.say("!!! ... ???")), "Voix Piper : rien à lire.");
  EXPECT_EQ(test_fakes::error_of(p.say("\xF0\x9F\x98\x80 \xF0\x9F\x8E\x89")),
            "Voix Piper : rien à lire.");  // emoji only
  p.table->update_pack_states(*p.manifest, std::vector<std::uint8_t>(p.manifest->files.size(), 0));
  EXPECT_EQ(test_fakes::error_of(p.say("Bonjour")), "Voix Piper en cours de téléchargement.");
  EXPECT_EQ(test_fakes::error_of(p.say("Bonjour", "fr_FR-mls-medium#26")),
            "Voix Piper inconnue (fr_FR-mls-medium#26).");
  p.table->packs_busy = false;
  EXPECT_EQ(test_fakes::error_of(p.say("Bonjour")),
            "Voix Piper : fichiers des voix absents (onglet TTS, « Télécharger les voix »).");
  EXPECT_FALSE(p.engine.available());
  EXPECT_TRUE(p.runs().empty());
}

// The stamp vouches for a program by its size and time alone, which any program of the user can
// keep: the program folder is hashed before the program first runs.
TEST(PiperEngine, RefusesAProgramChangedSinceItsDownloadEvenWhenTheStampVouchesForIt) {
  Piper p;
  trovalen::testing::write_file(p.voices / ".verified.json", "{}");
  std::string changed = p.files["piper-fr-mls/piper/espeak-ng-data/fr_dict"];
  changed[0] = 'D';
  trovalen::testing::write_file(p.voices / "piper-fr-mls/piper/espeak-ng-data/fr_dict", changed);
  LogCapture logs;
  EXPECT_EQ(test_fakes::error_of(p.say("Bonjour")),
            "Voix Piper : programme modifié, refusé (réinstallez Trovalen ZEZA).");
  EXPECT_TRUE(p.runs().empty());
  EXPECT_EQ(logs.find(spdlog::level::warn,
                      "piper : piper-fr-mls/piper/espeak-ng-data/fr_dict différent du "
                      "manifeste, refusé")
                .size(),
            1u);
  // The next start hashes everything again.
  EXPECT_FALSE(fs::exists(p.voices / ".verified.json"));
  // Repaired, it runs; once known good, the folder is not hashed again.
  trovalen::testing::write_file(p.voices / "piper-fr-mls/piper/espeak-ng-data/fr_dict",
                                p.files["piper-fr-mls/piper/espeak-ng-data/fr_dict"]);
  ASSERT_TRUE(p.say("Bonjour"));
  trovalen::testing::write_file(p.voices / "piper-fr-mls/piper/espeak-ng-data/fr_dict", changed);
  EXPECT_TRUE(p.say("Bonjour"));
}

TEST(PiperVoices, ReadTheSpeakerOfTheModelsSixVoicesOnly) {
  const struct {
    const char* code;
    std::optional<std::uint16_t> speaker;
  } cases[] = {
      {"fr_FR-mls-medium#25", 25},
      {"fr_FR-mls-medium#025", 25},
      {"fr_FR-mls-medium#+25", 25},
      {"fr_FR-mls-medium#5", 5},
      {"fr_FR-mls-medium#84", 84},
      {"fr_FR-mls-medium#26", std::nullopt},
      {"fr_FR-mls-medium#", std::nullopt},
      {"fr_FR-mls-medium", std::nullopt},
      {"FR_fr-mls-medium#25", std::nullopt},
      {"fr_FR-mls-medium#-5", std::nullopt},
      {"fr_FR-mls-medium#+", std::nullopt},
      {"fr_FR-mls-medium#25#", std::nullopt},
      {"fr_FR-mls-medium#65561", std::nullopt},
      {"fr_FR-mls-medium# 25", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_piper_voice(c.code), c.speaker) << c.code;

  Piper p;
  EXPECT_EQ(p.engine.voice_info("fr_FR-mls-medium#+25")->id, "piper:fr_FR-mls-medium#25");
  EXPECT_TRUE(p.engine.voice_info("fr_FR-mls-medium#025")->available);
  EXPECT_FALSE(p.engine.voice_info("fr_FR-mls-medium#26"));
  const auto voices = p.runtime.run_blocking(p.engine.voices(false));
  ASSERT_TRUE(voices);
  EXPECT_EQ(voices->size(), 6u);
}

TEST(PiperVoices, TheRateBecomesALengthScaleOfThreeDecimals) {
  const std::pair<std::uint16_t, const char*> cases[] = {{100, "1.000"}, {0, "2.000"},    {1, "2.000"},
                                                         {50, "2.000"},  {130, "0.769"},  {150, "0.667"},
                                                         {200, "0.500"}, {65535, "0.500"}};
  for (const auto& [rate, scale] : cases) EXPECT_EQ(piper_length_scale(rate), scale) << rate;
}

}  // namespace
}  // namespace trovalen::voice_packs
