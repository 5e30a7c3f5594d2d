#include "voice_packs/supertonic_model.h"

#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen::voice_packs {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::LogCapture;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// What the scripted sessions were given and answer.
struct Script {
  std::mutex mutex;
  float duration = 1.0f;                       // the duration predictor's answer, in seconds
  std::optional<std::size_t> vocoder_samples;  // the vocoder's answer (default: the latent times the chunk)
  std::map<std::string, std::string> failing;  // model file name -> error text of its runs
  std::vector<std::string> loads;              // model files loaded
  std::vector<std::string> runs;               // "<model>: <input names>" per run
  std::vector<std::vector<std::int64_t>> noisy_shapes;
  std::vector<float> current_steps;
  std::vector<float> first_noise;  // the first noisy latent's first values, per chunk
  std::size_t chunk = 512;         // base_chunk_size × chunk_compress_factor of the model
};

class ScriptedSession final : public InferenceSession {
 public:
  ScriptedSession(std::shared_ptr<Script> script, std::string name)
      : script_(std::move(script)), name_(std::move(name)) {}

  std::expected<Tensor, std::string> run(const NamedInputs& inputs, std::string_view output) override {
    std::lock_guard lock(script_->mutex);
    std::string names;
    for (const auto& [input, tensor] : inputs) names += (names.empty() ? "" : ",") + input;
    script_->runs.push_back(name_ + ": " + names + " -> " + std::string(output));
    if (auto failing = script_->failing.find(name_); failing != script_->failing.end()) {
      return std::unexpected(failing->second);
    }
    if (name_ == "duration_predictor.onnx") return Tensor{{1}, std::vector<float>{script_->duration}};
    if (name_ == "text_encoder.onnx") {
      const auto n = inputs[0].second->shape[1];
      return Tensor{{1, 4, n}, std::vector<float>(static_cast<std::size_t>(4 * n), 0.5f)};
    }
    if (name_ == "vector_estimator.onnx") {
      const Tensor& noisy = *inputs[0].second;
      script_->noisy_shapes.push_back(noisy.shape);
      script_->current_steps.push_back(inputs[5].second->floats()->front());
      if (script_->current_steps.back() == 0.0f) script_->first_noise.push_back(noisy.floats()->front());
      Tensor out = noisy;
      return out;
    }
    const Tensor& latent = *inputs[0].second;
    const std::size_t count =
        script_->vocoder_samples.value_or(static_cast<std::size_t>(latent.shape[2]) * script_->chunk);
    return Tensor{{1, static_cast<std::int64_t>(count)}, std::vector<float>(count, 0.25f)};
  }

 private:
  std::shared_ptr<Script> script_;
  std::string name_;
};

class ScriptedRuntime final : public InferenceRuntime {
 public:
  explicit ScriptedRuntime(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  std::expected<std::unique_ptr<InferenceSession>, std::string> load_session(const fs::path& model, int) override {
    std::lock_guard lock(script_->mutex);
    const std::string name = model.filename().string();
    script_->loads.push_back(name);
    if (!fs::exists(model)) return std::unexpected(std::string("fichier absent"));
    return std::make_unique<ScriptedSession>(script_, name);
  }

 private:
  std::shared_ptr<Script> script_;
};

std::string style_json(std::string_view dims = "[1,2,3]") {
  return fmt::format(R"({{"style_ttl":{{"data":[[[1,2,3],[4,5,6]]],"dims":{0}}},"style_dp":[[[[0.5,1.5]]],[1,1,2]]}})",
                     dims);
}

// A model folder with the four model files, its configuration, an index giving every code point
// below U+0400 its own number (but "x", which has none) and the style of F1.
struct ModelFolder {
  TempDir dir;
  fs::path folder = dir / "supertonic-3";
  std::shared_ptr<Script> script = std::make_shared<Script>();
  int runtime_checks = 0;
  ModelHolder holder{std::make_shared<ScriptedRuntime>(script),
                     [this](const fs::path&) -> std::expected<void, std::string> {
                       ++runtime_checks;
                       return {};
                     },
                     6};

  explicit ModelFolder(
      std::string config =
          R"({"ae":{"sample_rate":24000,"base_chunk_size":256},"ttl":{"chunk_compress_factor":2,"latent_dim":3}})") {
    write_model(folder, std::move(config));
  }
  static void write_model(const fs::path& folder, std::string config) {
    fs::create_directories(folder / "onnx");
    fs::create_directories(folder / "voice_styles");
    for (const char* model :
         {"duration_predictor.onnx", "text_encoder.onnx", "vector_estimator.onnx", "vocoder.onnx"}) {
      write_file(folder / "onnx" / model, "modèle");
    }
    write_file(folder / "onnx" / "tts.json", config);
    std::string indexer = "[";
    for (int cp = 0; cp < 0x400; ++cp) indexer += fmt::format("{}{}", cp ? "," : "", cp == 'x' ? -1 : cp);
    write_file(folder / "onnx" / "unicode_indexer.json", indexer + "]");
    write_file(folder / "voice_styles" / "F1.json", style_json());
  }
  std::expected<std::string, std::string> say(std::string text, float speed = 1.0f, std::string voice = "F1",
                                              fs::path where = {}) {
    return holder.synthesize(where.empty() ? folder : where, voice, text, speed, [] { return true; });
  }
  // The samples of a WAV the holder gave.
  static std::size_t samples_of(const std::string& wav) { return (wav.size() - 44) / 2; }
};

TEST(PrepareSupertonicText, DecomposesReplacesAndTagsTheTextAsTheModelReadsIt) {
  const struct {
    const char* input;
    const char* prepared;
  } cases[] = {
      {"", "<fr></fr>"},
      {" \t\n", "<fr></fr>"},
      {"\u2665\u00a9\\", "<fr></fr>"},
      {"Quoi ?", "<fr>Quoi?</fr>"},
      {"Quoi\u00a0?", "<fr>Quoi?</fr>"},
      {"Quoi\u202f?", "<fr>Quoi?</fr>"},
      {"Ça va", "<fr>C\u0327a va.</fr>"},
      {"a  , b", "<fr>a , b.</fr>"},
      {"Bof\u2026", "<fr>Bof...</fr>"},
      {"\u201c\u201cmot\u201d\u201d", "<fr>\"mot\"</fr>"},
      {"''''", "<fr>'</fr>"},
      {"a\u2013b\u2014c", "<fr>a-b-c.</fr>"},
      {"x_y[z]|w/v#u \u2192 t \u2190 s", "<fr>x y z w v u t s.</fr>"},
      {"l\u2019`ami`", "<fr>l'ami'</fr>"},
      {"\u2606\u2661oui\u2665", "<fr>oui.</fr>"},
      {"fin \u00bb", "<fr>fin \u00bb</fr>"},
      {"(voilà)", "<fr>(voila\u0300)</fr>"},
      {"un ; deux : trois !", "<fr>un; deux: trois!</fr>"},
  };
  for (const auto& c : cases) EXPECT_EQ(prepare_supertonic_text(c.input), c.prepared) << c.input;
}

TEST(SupertonicChunk, RunsTheFourModelsInOrderWithTheirNamedTensors) {
  ModelFolder m;
  const auto wav = m.say("Bonjour");
  ASSERT_TRUE(wav) << wav.error();
  std::lock_guard lock(m.script->mutex);
  ASSERT_EQ(m.script->runs.size(), 11u);
  EXPECT_EQ(m.script->runs[0], "duration_predictor.onnx: text_ids,style_dp,text_mask -> duration");
  EXPECT_EQ(m.script->runs[1], "text_encoder.onnx: text_ids,style_ttl,text_mask -> text_emb");
  for (std::size_t i = 2; i < 10; ++i) {
    EXPECT_EQ(m.script->runs[i],
              "vector_estimator.onnx: noisy_latent,text_emb,style_ttl,latent_mask,text_mask,current_step,total_step -> "
              "denoised_latent");
  }
  EXPECT_EQ(m.script->runs[10], "vocoder.onnx: latent -> wav_tts");
  EXPECT_EQ(m.script->current_steps, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
  // One second at 24,000 Hz over chunks of 256 × 2 samples: 47 latent frames of 2 × 3 channels.
  EXPECT_EQ(m.script->noisy_shapes.front(), (std::vector<std::int64_t>{1, 6, 47}));
  EXPECT_EQ(ModelFolder::samples_of(*wav), 24'000u);
  EXPECT_EQ(m.script->loads, (std::vector<std::string>{"duration_predictor.onnx", "text_encoder.onnx",
                                                       "vector_estimator.onnx", "vocoder.onnx"}));
}

TEST(SupertonicChunk, BoundsTheSpokenLengthWhateverTheSpeedAndTheDuration) {
  const struct {
    const char* name;
    float duration;
    float speed;
    std::size_t samples;  // W
    std::int64_t latent;  // L
  } cases[] = {
      {"speed 1", 1.0f, 1.0f, 24'000, 47},
      {"speed 2 halves it", 1.0f, 2.0f, 12'000, 24},
      {"speed 0 speaks 40 s", 1.0f, 0.0f, 960'000, 1875},
      {"a negative speed speaks nothing", 1.0f, -1.0f, 0, 1},
      {"no duration at speed 0", 0.0f, 0.0f, 0, 1},
      {"50 s cut to 40", 50.0f, 1.0f, 960'000, 1875},
  };
  for (const auto& c : cases) {
    ModelFolder m;
    m.script->duration = c.duration;
    const auto wav = m.say("Bonjour", c.speed);
    if (c.samples == 0) {
      // All four models ran, and the chunk gave no sample: nothing to read.
      EXPECT_EQ(wav.error(), "Voix Supertonic : rien à lire.") << c.name;
      EXPECT_EQ(m.script->runs.size(), 11u) << c.name;
    } else {
      ASSERT_TRUE(wav) << c.name;
      EXPECT_EQ(ModelFolder::samples_of(*wav), c.samples) << c.name;
    }
    EXPECT_EQ(m.script->noisy_shapes.front()[2], c.latent) << c.name;
  }
  // The vocoder's samples beyond W are cut; fewer are taken whole.
  for (const std::size_t given : {23'000u, 30'000u}) {
    ModelFolder m;
    m.script->vocoder_samples = given;
    EXPECT_EQ(ModelFolder::samples_of(*m.say("Bonjour")), std::min<std::size_t>(given, 24'000)) << given;
  }
}

TEST(SupertonicChunk, NeedsAStyleOnlyWhenTheTextHasCharactersTheModelKnows) {
  ModelFolder m;
  // "x" has no id; the tags do, so a chunk of it still runs.
  fs::remove(m.folder / "voice_styles" / "F1.json");
  EXPECT_EQ(m.say("Bonjour").error(), "Voix Supertonic : fichier du modèle manquant (réinstallez Trovalen ZEZA).");
  write_file(m.folder / "voice_styles" / "F1.json", "{pas du json");
  EXPECT_EQ(m.say("Bonjour").error(), "Voix Supertonic : fichier du modèle illisible (réinstallez Trovalen ZEZA).");
  write_file(m.folder / "voice_styles" / "F1.json", style_json("[2,3]"));
  EXPECT_EQ(m.say("Bonjour").error(), "Voix Supertonic : style de voix invalide.");
  // Nothing was kept of the invalid style: the next request reads the file again.
  write_file(m.folder / "voice_styles" / "F1.json", style_json());
  EXPECT_TRUE(m.say("Bonjour"));
  // Once read, the style is kept while the model stays loaded.
  fs::remove(m.folder / "voice_styles" / "F1.json");
  EXPECT_TRUE(m.say("Bonjour"));

  // An index without the tags' characters: a text of unknown characters gives no sample, and the
  // style is not read.
  ModelFolder bare;
  write_file(bare.folder / "onnx" / "unicode_indexer.json", "[-1, -1]");
  fs::remove(bare.folder / "voice_styles" / "F1.json");
  EXPECT_EQ(bare.say("xxx").error(), "Voix Supertonic : rien à lire.");
  EXPECT_TRUE(bare.script->runs.empty());
}

TEST(SupertonicRequest, JoinsChunksWithSilencesAndCapsTheLength) {
  const std::string sentence = std::string(180, 'a') + ".";  // two of them do not fit in 300 characters
  for (const auto& [rate, gap] : {std::pair{24'000u, 7'200u}, std::pair{44'100u, 13'230u}}) {
    ModelFolder m(fmt::format(R"({{"ae":[{},256],"ttl":[2,3]}})", rate));
    ASSERT_EQ(ModelFolder::samples_of(*m.say(sentence)), rate) << "one chunk, no silence";
    const auto three = m.say(sentence + " " + sentence + " " + sentence);
    ASSERT_TRUE(three);
    EXPECT_EQ(ModelFolder::samples_of(*three), 3 * rate + 2 * gap);
  }
  {
    // Two chunks of unknown characters give one silence; one gives nothing.
    ModelFolder m;
    write_file(m.folder / "onnx" / "unicode_indexer.json", "[-1]");
    const std::string unknown = std::string(200, 'x');
    EXPECT_EQ(ModelFolder::samples_of(*m.say(unknown + ". " + unknown + ".")), 7'200u);
    EXPECT_EQ(m.say(unknown).error(), "Voix Supertonic : rien à lire.");
    EXPECT_EQ(m.say("  ").error(), "Voix Supertonic : rien à lire.");
  }
  {
    // Exactly 2^23 samples are encoded; one more is refused.
    ModelFolder exact(
        R"({"ae":{"sample_rate":262144,"base_chunk_size":8192},"ttl":{"chunk_compress_factor":64,"latent_dim":1}})");
    exact.script->duration = 32.0f;
    exact.script->chunk = 8192 * 64;
    const auto largest = exact.say("Bonjour");
    ASSERT_TRUE(largest);
    EXPECT_EQ(ModelFolder::samples_of(*largest), kMaxSupertonicSamples);
    ModelFolder over(
        R"({"ae":{"sample_rate":8388609,"base_chunk_size":8192},"ttl":{"chunk_compress_factor":64,"latent_dim":1}})");
    over.script->chunk = 8192 * 64;
    EXPECT_EQ(over.say("Bonjour").error(), "Voix Supertonic : message trop long.");
  }
}

TEST(SupertonicRequest, AFailingStageEndsTheRequestAndTheModelStaysLoaded) {
  ModelFolder m;
  LogCapture logs;
  {
    std::lock_guard lock(m.script->mutex);
    m.script->failing["text_encoder.onnx"] = "tenseur refusé";
  }
  EXPECT_EQ(m.say("Bonjour").error(), "Voix Supertonic : synthèse impossible (encodeur).");
  EXPECT_EQ(logs.find(spdlog::level::warn, "supertonic (encodeur) : tenseur refusé").size(), 1u);
  for (const auto& [model, stage] :
       {std::pair{"duration_predictor.onnx", "durée"}, std::pair{"vector_estimator.onnx", "estimation"},
        std::pair{"vocoder.onnx", "vocodeur"}}) {
    {
      std::lock_guard lock(m.script->mutex);
      m.script->failing = {{model, "non"}};
    }
    EXPECT_EQ(m.say("Bonjour").error(), fmt::format("Voix Supertonic : synthèse impossible ({}).", stage));
  }
  EXPECT_EQ(m.script->loads.size(), 4u);
  EXPECT_EQ(m.holder.loaded_folder_for_testing(), m.folder);
}

TEST(ModelHolder, KeepsOneModelByFolderAndTriesAFailedLoadAgain) {
  ModelFolder m;
  ASSERT_TRUE(m.say("Bonjour"));
  ASSERT_TRUE(m.say("Bonjour", 1.0f, "F1", m.folder.string() + "//./"));
  EXPECT_EQ(m.script->loads.size(), 4u) << "the same folder written otherwise";
  EXPECT_EQ(m.runtime_checks, 1);

  // Another folder: the model and its styles dropped, the other loaded.
  const fs::path other = m.dir / "autre";
  ModelFolder::write_model(
      other, R"({"ae":{"sample_rate":16000,"base_chunk_size":256},"ttl":{"chunk_compress_factor":2,"latent_dim":3}})");
  fs::remove(other / "onnx" / "vocoder.onnx");
  LogCapture logs;
  EXPECT_EQ(m.say("Bonjour", 1.0f, "F1", other).error(),
            "Voix Supertonic : modèle illisible (réinstallez Trovalen ZEZA).");
  EXPECT_EQ(logs.find(spdlog::level::warn, (other / "onnx" / "vocoder.onnx").string() + " : fichier absent").size(),
            1u);
  EXPECT_FALSE(m.holder.loaded_folder_for_testing());
  write_file(other / "onnx" / "vocoder.onnx", "modèle");
  const auto wav = m.say("Bonjour", 1.0f, "F1", other);
  ASSERT_TRUE(wav);
  EXPECT_EQ(ModelFolder::samples_of(*wav), 16'000u);
  EXPECT_EQ(m.holder.loaded_folder_for_testing(), other);
  EXPECT_EQ(m.runtime_checks, 3);

  // A refused runtime is the request's answer.
  ModelHolder refused(std::make_shared<ScriptedRuntime>(m.script),
                      [](const fs::path&) -> std::expected<void, std::string> {
                        return std::unexpected(
                            std::string("Voix Supertonic : moteur ONNX modifié, refusé (réinstallez Trovalen ZEZA)."));
                      });
  EXPECT_EQ(refused.synthesize(m.folder, "F1", "Bonjour", 1.0f, [] { return true; }).error(),
            "Voix Supertonic : moteur ONNX modifié, refusé (réinstallez Trovalen ZEZA).");
}

TEST(ModelHolder, ReadsTheConfigurationStrictlyAndRefusesAModelItCannotRun) {
  const struct {
    const char* config;
    bool loads;
  } cases[] = {
      {R"({"ae":{"sample_rate":24000,"base_chunk_size":256,"n":1},"ttl":{"chunk_compress_factor":2,"latent_dim":3,"x":[]},"z":0})",
       true},
      {R"({"ae":[24000,256],"ttl":[2,3]})", true},
      {R"([[24000,256],[2,3]])", true},
      {R"({"ae":{"sample_rate":"24000","base_chunk_size":256},"ttl":[2,3]})", false},
      {R"({"ae":{"sample_rate":-1,"base_chunk_size":256},"ttl":[2,3]})", false},
      {R"({"ae":{"sample_rate":24000.5,"base_chunk_size":256},"ttl":[2,3]})", false},
      {R"({"ae":{"sample_rate":4294967296,"base_chunk_size":256},"ttl":[2,3]})", false},
      {R"({"ae":{"sample_rate":24000,"sample_rate":24000,"base_chunk_size":256},"ttl":[2,3]})", false},
      {R"({"ae":[24000],"ttl":[2,3]})", false},
      {R"({"ae":[24000,256]})", false},
      {R"({"ae":[24000,256],"ttl":[2,3]} x)", false},
      // Chunks of no sample would divide by zero, a huge latent allocate without bound.
      {R"({"ae":[24000,0],"ttl":[2,3]})", false},
      {R"({"ae":[24000,256],"ttl":[0,3]})", false},
      {R"({"ae":[24000,256],"ttl":[2,0]})", false},
      {R"({"ae":[24000,256],"ttl":[2,18446744073709551615]})", false},
      {R"({"ae":[24000,1],"ttl":[1,10000]})", false},
  };
  for (const auto& c : cases) {
    ModelFolder m(c.config);
    const auto wav = m.say("Bonjour");
    if (c.loads) {
      EXPECT_TRUE(wav) << c.config;
    } else {
      EXPECT_EQ(wav.error(), "Voix Supertonic : fichier du modèle illisible (réinstallez Trovalen ZEZA).") << c.config;
      EXPECT_TRUE(m.script->loads.empty()) << c.config;
    }
  }
  // The index takes negative entries; anything but one array of integers is unreadable.
  EXPECT_EQ(read_unicode_indexer("[1,-2,3]"), (std::vector<std::int64_t>{1, -2, 3}));
  EXPECT_FALSE(read_unicode_indexer("[1,2.5]"));
  EXPECT_FALSE(read_unicode_indexer("[1] 2"));
  ModelFolder m;
  fs::remove(m.folder / "onnx" / "unicode_indexer.json");
  EXPECT_EQ(m.say("Bonjour").error(), "Voix Supertonic : fichier du modèle manquant (réinstallez Trovalen ZEZA).");
}

TEST(ModelHolder, GivesItsSessionsHalfTheProcessorsUpToFour) {
  const std::pair<unsigned, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2},
                                            {5, 2}, {6, 3}, {7, 3}, {8, 4}, {16, 4}};
  for (const auto& [processors, threads] : cases) EXPECT_EQ(session_threads(processors), threads) << processors;
}

TEST(SynthRng, DrawsSeededStandardNoiseThatLaterChunksContinue) {
  SynthRng a(12345);
  SynthRng b(12345);
  const auto first = a.gaussian_noise(20'000);
  EXPECT_EQ(first, b.gaussian_noise(20'000));
  double sum = 0;
  double squares = 0;
  for (const float v : first) {
    sum += v;
    squares += static_cast<double>(v) * v;
  }
  EXPECT_NEAR(sum / first.size(), 0.0, 0.05);
  EXPECT_NEAR(squares / first.size(), 1.0, 0.05);
  EXPECT_NE(a.gaussian_noise(5), SynthRng(12345).gaussian_noise(5)) << "the sequence goes on";
  // Two steps per value; a zero seed is never kept.
  SynthRng c(7);
  SynthRng d(7);
  (void)c.gaussian_noise(1);
  (void)d.next();
  (void)d.next();
  EXPECT_EQ(c.next(), d.next());
  SynthRng zero(0);
  EXPECT_NE(zero.next(), 0u);

  // Each chunk of a request starts where the one before stopped.
  ModelFolder m;
  const std::string sentence = std::string(180, 'a') + ".";
  ASSERT_TRUE(m.say(sentence + " " + sentence));
  ASSERT_EQ(m.script->first_noise.size(), 2u);
  EXPECT_NE(m.script->first_noise[0], m.script->first_noise[1]);
}

TEST(EncodeWav, WritesAMono16BitFileOfTheClampedSamples) {
  const std::string wav = encode_wav({1.5f, -2.0f, 0.5f, -0.5f, std::nanf("")}, 24'000);
  ASSERT_EQ(wav.size(), 44u + 10u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav.substr(36, 4), "data");
  auto sample = [&](std::size_t i) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(wav[44 + 2 * i]) |
                                     static_cast<unsigned char>(wav[45 + 2 * i]) << 8);
  };
  EXPECT_EQ(sample(0), 32767);
  EXPECT_EQ(sample(1), -32767);
  EXPECT_EQ(sample(2), 16383);
  EXPECT_EQ(sample(3), -16383);
  EXPECT_EQ(sample(4), 0);
  EXPECT_EQ(static_cast<unsigned char>(wav[4]) | static_cast<unsigned char>(wav[5]) << 8, 36 + 10);
}

}  // namespace
}  // namespace trovalen::voice_packs
