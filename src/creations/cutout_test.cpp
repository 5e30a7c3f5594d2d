#include "creations/cutout.h"

#include "base/file_digest.h"
#include "creations/onnx_engine.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

namespace trovalen::creations {
namespace cutout_test {

namespace fs = std::filesystem;
using testing::shell_word;
using testing::TempDir;
using testing::TmpdirAt;
using testing::write_file;

// What a scripted session answers and what the engine saw.
struct Script {
  std::optional<CutoutStepError> open_failure;
  std::optional<CutoutStepError> run_failure;
  std::vector<float> scores = std::vector<float>(kCutoutPixels, 0.5f);
  std::atomic<int> sessions_opened{0};
  std::atomic<int> runs{0};
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  SessionSettings settings;
  std::vector<float> last_input;
};

class ScriptedSession final : public SegmentationSession {
 public:
  explicit ScriptedSession(Script& script) : script_(script) {}
  std::expected<std::vector<float>, CutoutStepError> run(std::span<float> input) override {
    const int now = ++script_.running;
    script_.most_running = std::max(script_.most_running.load(), now);
    std::this_thread::yield();
    ++script_.runs;
    script_.last_input.assign(input.begin(), input.begin() + 4);
    script_.last_input.push_back(input[kCutoutPixels]);
    script_.last_input.push_back(input[2 * kCutoutPixels]);
    --script_.running;
    if (script_.run_failure) return std::unexpected(*script_.run_failure);
    return script_.scores;
  }

 private:
  Script& script_;
};

class ScriptedEngine final : public SegmentationEngine {
 public:
  explicit ScriptedEngine(Script& script) : script_(script) {}
  std::expected<std::unique_ptr<SegmentationSession>, CutoutStepError> open_session(
      const fs::path&, const SessionSettings& settings) override {
    if (script_.open_failure) return std::unexpected(*script_.open_failure);
    ++script_.sessions_opened;
    script_.settings = settings;
    return std::make_unique<ScriptedSession>(script_);
  }

 private:
  Script& script_;
};

class CutoutTest : public ::testing::Test {
 protected:
  CutoutTest() { write_file(pack() / "birefnet-lite.onnx", "model"); }
  fs::path pack() const { return dir_.path() / "ia-detourage"; }
  fs::path voices() const { return dir_.path() / "supertonic-3"; }
  CutoutService service(unsigned processors = 12) {
    return CutoutService(
        [this](const fs::path&) -> std::expected<std::shared_ptr<SegmentationEngine>, EngineMissing> {
          ++loads_;
          if (!engine_ready_) return std::unexpected(EngineMissing{"pas encore là", engine_not_in_build_});
          return std::make_shared<ScriptedEngine>(script_);
        },
        clock_, [processors] { return processors; });
  }
  static std::string picture(char byte = '\0') { return std::string(kPreparedPictureBytes, byte); }

  TempDir dir_;
  Script script_;
  bool engine_ready_ = true;
  bool engine_not_in_build_ = false;
  int loads_ = 0;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(1'000'000);
};

TEST(CutoutMask, InputsOfBlackAndWhitePictures) {
  std::vector<float> input(kPreparedPictureBytes);
  for (char byte : {'\0', '\xff'}) {
    prepare_cutout_input(std::string(kPreparedPictureBytes, byte), input);
    const bool white = byte != '\0';
    EXPECT_NEAR(input[0], white ? 2.2489f : -2.1179f, 1e-4);
    EXPECT_NEAR(input[kCutoutPixels], white ? 2.4286f : -2.0357f, 1e-4);
    EXPECT_NEAR(input[2 * kCutoutPixels], white ? 2.64f : -1.8044f, 1e-4);
    EXPECT_EQ(input[kCutoutPixels - 1], input[0]);
  }
}

TEST(CutoutMask, ScoresToBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> scores;  // the first values; the rest are 0
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {{0.0f, 0.5f, 1.0f}, {0, 128, 255}},       // probabilities, 127.5 away from zero
      {{0.0f, 0.5f, 1.0001f}, {128, 159, 186}},  // one value outside: raw scores throughout
      {{20.0f, -20.0f, 2.0f}, {255, 0, 225}},
      {{nan, 0.5f, 0.25f}, {0, 159, 143}},  // NaN counts as outside and gives 0
  };
  for (const Case& c : cases) {
    std::vector<float> scores(kCutoutPixels, 0.0f);
    std::copy(c.scores.begin(), c.scores.end(), scores.begin());
    const std::string mask = mask_from_scores(scores);
    ASSERT_EQ(mask.size(), kCutoutPixels);
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      EXPECT_EQ(static_cast<std::uint8_t>(mask[i]), c.bytes[i]) << "value " << c.scores[i];
    }
  }
}

TEST(CutoutMask, ThreadsForTheProcessorsReported) {
  const std::pair<unsigned, int> cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 2}, {12, 6}, {16, 8}, {32, 8}};
  for (auto [processors, threads] : cases) EXPECT_EQ(intra_op_threads_for(processors), threads) << processors;
}

TEST_F(CutoutTest, SizeModelAndEngineAreCheckedInThatOrder) {
  auto cutout = service();
  EXPECT_EQ(cutout.compute_mask(voices(), pack(), std::string(3'145'727, '\0')).error(),
            "Image préparée invalide (3145727 octets au lieu de 3145728).");
  EXPECT_EQ(cutout.compute_mask(voices(), pack(), "").error(),
            "Image préparée invalide (0 octets au lieu de 3145728).");
  engine_ready_ = false;
  fs::remove(pack() / "birefnet-lite.onnx");
  fs::create_directories(pack() / "birefnet-lite.onnx");
  EXPECT_EQ(cutout.compute_mask(voices(), pack(), picture()).error(), "Le détourage n'est pas installé.");
  EXPECT_EQ(loads_, 0) << "the model is looked for before the engine";
  EXPECT_EQ(cutout.compute_mask(voices(), dir_.path() / "absent", picture()).error(),
            "Le détourage n'est pas installé.");
}

TEST(CutoutGate, TheEngineComesOnlyThroughTheRuntimeGate) {
  struct Case {
    const char* name;
    std::optional<onnx_gate::GateFailure> failure;  // none: no opener set yet
    std::string logged;
    EngineState state = EngineState::absent;
  };
  const Case cases[] = {
      {"before the voice packs", std::nullopt, "moteur ONNX introuvable (il arrive avec les voix réalistes)"},
      {"missing", onnx_gate::GateFailure::missing, "moteur ONNX introuvable (il arrive avec les voix réalistes)"},
      {"modified", onnx_gate::GateFailure::modified, "moteur ONNX modifié, refusé (réinstallez Trovalen ZEZA)"},
      {"unloadable", onnx_gate::GateFailure::unloadable, "moteur ONNX impossible à charger"},
      {"not in this build", onnx_gate::GateFailure::not_in_build, "moteur ONNX absent de cette version",
       EngineState::not_in_build},
  };
  for (const Case& c : cases) {
    auto opener = std::make_shared<RuntimeOpenerSlot>();
    int opened = 0;
    if (c.failure) {
      opener->set(
          [&opened, failure = *c.failure]() -> std::expected<const onnx_gate::LoadedRuntime*, onnx_gate::GateFailure> {
            ++opened;
            return std::unexpected(failure);
          });
    }
    trovalen::testing::LogCapture log;
    CutoutService cutout(gated_engine_loader(opener), std::make_shared<ManualClock>(0));
    EXPECT_EQ(cutout.engine_state("/nulle/part"), c.state) << c.name;
    EXPECT_EQ(log.find(spdlog::level::warn, "moteur du détourage non chargé : " + c.logged).size(), 1u) << c.name;
    EXPECT_EQ(opened, c.failure ? 1 : 0) << c.name;
  }
}

// A build without the runtime never gets the engine: the mask says the feature is not part of
// the build instead of promising it with the voices, on the first attempt and on later ones.
TEST_F(CutoutTest, RegressionABuildWithoutTheRuntimePromisesNoEngine) {
  engine_ready_ = false;
  engine_not_in_build_ = true;
  auto cutout = service();
  for (const std::uint64_t later : {0u, 1u, static_cast<unsigned>(kEngineRetryMs)}) {
    clock_->advance(later);
    EXPECT_EQ(cutout.compute_mask(voices(), pack(), picture()).error(),
              "Le détourage n'est pas disponible dans cette version.");
    EXPECT_EQ(cutout.engine_state(voices()), EngineState::not_in_build);
  }
  EXPECT_EQ(loads_, 2) << "one load, then one a minute later";
}

TEST_F(CutoutTest, EachStepWordOfAFailure) {
  struct Case {
    bool at_open;
    const char* step;
  };
  const Case cases[] = {{true, "moteur"}, {true, "modèle"}, {false, "image"}, {false, "calcul"}, {false, "masque"}};
  for (const Case& c : cases) {
    auto cutout = service();
    script_.open_failure.reset();
    script_.run_failure.reset();
    (c.at_open ? script_.open_failure : script_.run_failure) = CutoutStepError{c.step, "refusé"};
    EXPECT_EQ(cutout.compute_mask(voices(), pack(), picture()).error(),
              fmt::format("Détourage impossible ({}).", c.step));
  }
  script_.run_failure.reset();
  script_.open_failure.reset();
  script_.scores.assign(2 * kCutoutPixels, 0.0f);
  auto cutout = service();
  EXPECT_EQ(cutout.compute_mask(voices(), pack(), picture()).error(),
            "Détourage impossible (masque de 2097152 points).");
}

TEST_F(CutoutTest, TwoMasksAskedTogetherRunOneAfterTheOtherOnOneSession) {
  auto cutout = service(12);
  std::vector<std::thread> threads;
  std::atomic<int> masks{0};
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      auto mask = cutout.compute_mask(voices(), pack(), picture('\xff'));
      if (mask && mask->size() == kCutoutPixels && static_cast<std::uint8_t>((*mask)[0]) == 128) ++masks;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(masks, 2);
  EXPECT_EQ(script_.sessions_opened, 1);
  EXPECT_EQ(script_.runs, 2);
  EXPECT_EQ(script_.most_running, 1);
  EXPECT_EQ(script_.settings.intra_op_threads, 6);
  EXPECT_EQ(script_.settings.inter_op_threads, 1);
  ASSERT_EQ(script_.last_input.size(), 6u);
  EXPECT_NEAR(script_.last_input[0], 2.2489f, 1e-4);
  EXPECT_NEAR(script_.last_input[5], 2.64f, 1e-4);
}

TEST_F(CutoutTest, AnEngineThatFailedToLoadIsFoundOnARetryAMinuteLater) {
  engine_ready_ = false;
  auto cutout = service();
  const std::string not_yet =
      "Le moteur d'IA n'est pas encore là (il arrive avec les voix réalistes) : réessaie dans quelques minutes.";
  EXPECT_EQ(cutout.compute_mask(voices(), pack(), picture()).error(), not_yet);
  EXPECT_EQ(cutout.engine_state(voices()), EngineState::absent);
  EXPECT_EQ(loads_, 1) << "no second load within the minute";
  engine_ready_ = true;
  clock_->advance(kEngineRetryMs - 1);
  EXPECT_EQ(cutout.compute_mask(voices(), pack(), picture()).error(), not_yet);
  clock_->advance(1);
  EXPECT_TRUE(cutout.engine_available(voices()));
  EXPECT_TRUE(cutout.compute_mask(voices(), pack(), picture()));
  EXPECT_EQ(loads_, 2);
}

// The real runtime, when its library is at hand (the npm package onnxruntime-node, installed by
// scripts/install-deps with its scripts off), on tiny models that python3-onnx makes for the test.
class OnnxRuntimeTest : public ::testing::Test {
 protected:
  // The library named by TROVALEN_ONNXRUNTIME_LIBRARY, else the one of the package that
  // scripts/install-deps puts under tests/onnxruntime.
  static std::optional<fs::path> library() {
    if (const char* named = std::getenv("TROVALEN_ONNXRUNTIME_LIBRARY")) return fs::path(named);
    std::error_code ec;
    const fs::path bin = fs::path(TROVALEN_SOURCE_DIR) / "tests/onnxruntime/node_modules/onnxruntime-node/bin";
    for (const auto& napi : fs::directory_iterator(bin, ec)) {
      const fs::path candidate = napi.path() / "linux/x64/libonnxruntime.so.1";
      if (fs::exists(candidate, ec)) return candidate;
    }
    return std::nullopt;
  }

  void SetUp() override {
    const auto found = library();
    if (!found || !fs::exists(*found)) {
      GTEST_SKIP() << "no ONNX Runtime library (Debian 12 ships none; scripts/install-deps puts the npm package "
                      "onnxruntime-node under tests/onnxruntime, or set TROVALEN_ONNXRUNTIME_LIBRARY)";
    }
    const fs::path script = fs::path(TROVALEN_SOURCE_DIR) / "src/creations/testdata/make_cutout_models.py";
    const std::string command =
        "/usr/bin/python3 " + shell_word(script.string()) + " " + shell_word(dir_.path().string()) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "Debian's python3-onnx cannot make the test models";
    // Through the gate, as the shipped program loads it: the copy in a pack's folder, by its digest.
    const fs::path engine_pack = dir_.path() / "supertonic-3";
    fs::create_directories(engine_pack / "runtime");
    fs::copy_file(*found, engine_pack / onnx_gate::kRuntimeLibrary, fs::copy_options::overwrite_existing);
    const auto digest = file_sha256(engine_pack / onnx_gate::kRuntimeLibrary);
    ASSERT_TRUE(digest);
    auto opener = std::make_shared<RuntimeOpenerSlot>();
    opener->set([engine_pack, digest = *digest] { return onnx_gate::check_onnx_runtime(engine_pack, digest); });
    auto engine = gated_engine_loader(opener)(engine_pack);
    ASSERT_TRUE(engine) << engine.error().text;
    engine_ = *engine;
  }
  CutoutService service() {
    return CutoutService([engine = engine_](const fs::path&) { return engine; }, std::make_shared<ManualClock>(0),
                         [] { return 2u; });
  }
  // A pack folder whose model is the generated one of that name.
  fs::path pack_with(const std::string& model) {
    const fs::path pack = dir_.path() / ("pack-" + model);
    fs::create_directories(pack);
    fs::copy_file(dir_.path() / (model + ".onnx"), pack / "birefnet-lite.onnx", fs::copy_options::overwrite_existing);
    return pack;
  }

  TempDir dir_;
  // The runtime keeps files of its own in the system's temporary folder (a session file, a log
  // named after the process): they go into the test's folder.
  TmpdirAt tmpdir_{dir_ / "tmp"};
  std::shared_ptr<SegmentationEngine> engine_;
};

TEST_F(OnnxRuntimeTest, TinyModelsGiveScoresProbabilitiesAndTheirErrors) {
  auto cutout = service();
  const std::string white(kPreparedPictureBytes, '\xff');
  // The mean over the channels of the white input is about 2.44: a raw score, through the logistic function.
  auto scores = cutout.compute_mask(dir_.path(), pack_with("scores"), white);
  ASSERT_TRUE(scores) << scores.error();
  EXPECT_EQ(static_cast<std::uint8_t>((*scores)[0]), 235);
  auto probabilities = cutout.compute_mask(dir_.path(), pack_with("probabilities"), white);
  ASSERT_TRUE(probabilities) << probabilities.error();
  EXPECT_EQ(static_cast<std::uint8_t>((*probabilities)[0]), 235);
  EXPECT_EQ(cutout.compute_mask(dir_.path(), pack_with("identity"), white).error(),
            "Détourage impossible (masque de 3145728 points).");
  EXPECT_EQ(cutout.compute_mask(dir_.path(), pack_with("corrupt"), white).error(), "Détourage impossible (modèle).");
}

}  // namespace cutout_test
}  // namespace trovalen::creations
