#include "voice_packs/inference.h"

#include "base/file_digest.h"
#include "fakes/temp_dir.h"
#include "onnx_gate/runtime_gate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::voice_packs {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::shell_word;
using trovalen::testing::TempDir;
using trovalen::testing::TmpdirAt;

std::shared_ptr<const Tensor> tensor(std::vector<std::int64_t> shape, std::vector<float> values) {
  return std::make_shared<const Tensor>(Tensor{std::move(shape), std::move(values)});
}
std::shared_ptr<const Tensor> tensor(std::vector<std::int64_t> shape, std::vector<std::int64_t> values) {
  return std::make_shared<const Tensor>(Tensor{std::move(shape), std::move(values)});
}

TEST(OnnxInferenceRuntime, ARuntimeTheGateDidNotLoadMakesNoSession) {
  auto runtime = onnx_inference_runtime([] {
    return std::expected<const onnx_gate::LoadedRuntime*, onnx_gate::GateFailure>(
        std::unexpected(onnx_gate::GateFailure::modified));
  });
  const auto session = runtime->load_session("/nonexistent/model.onnx", 1);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "moteur ONNX non chargé");
  EXPECT_FALSE(onnx_inference_runtime(nullptr)->load_session("/nonexistent/model.onnx", 1));
}

// The real runtime, when its library is at hand (the npm package onnxruntime-node, installed by
// scripts/install-deps with its scripts off), loaded through the gate from a pack folder, on tiny
// models that python3-onnx makes for the test.
class OnnxInferenceTest : public ::testing::Test {
 protected:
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
    const fs::path script = fs::path(TROVALEN_SOURCE_DIR) / "src/voice_packs/testdata/make_inference_models.py";
    const std::string command =
        "/usr/bin/python3 " + shell_word(script.string()) + " " + shell_word(dir_.path().string()) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "Debian's python3-onnx cannot make the test models";
    const fs::path pack = dir_.path() / "supertonic-3";
    fs::create_directories(pack / "runtime");
    fs::copy_file(*found, pack / onnx_gate::kRuntimeLibrary);
    const auto digest = file_sha256(pack / onnx_gate::kRuntimeLibrary);
    ASSERT_TRUE(digest);
    runtime_ = onnx_inference_runtime([pack, digest = *digest] { return onnx_gate::check_onnx_runtime(pack, digest); });
  }

  TempDir dir_;
  // The runtime keeps files of its own in the system's temporary folder (a session file, a log
  // named after the process): they go into the test's folder.
  TmpdirAt tmpdir_{dir_ / "tmp"};
  std::shared_ptr<InferenceRuntime> runtime_;
};

TEST_F(OnnxInferenceTest, RunsAModelWithNamedIntegerAndFloatTensorsAndReadsEitherKindOfOutput) {
  auto session = runtime_->load_session(dir_.path() / "scaled.onnx", 2);
  ASSERT_TRUE(session) << session.error();
  const NamedInputs inputs = {{"ids", tensor({1, 3}, std::vector<std::int64_t>{1, 2, 3})},
                              {"scale", tensor({1}, std::vector<float>{0.5f})}};
  // Twice over the same tensors: a run lends them to the runtime and leaves them as they were.
  for (int round = 0; round < 2; ++round) {
    const auto scaled = (*session)->run(inputs, "scaled");
    ASSERT_TRUE(scaled) << scaled.error();
    EXPECT_EQ(scaled->shape, (std::vector<std::int64_t>{1, 3}));
    ASSERT_NE(scaled->floats(), nullptr);
    EXPECT_EQ(*scaled->floats(), (std::vector<float>{0.5f, 1.0f, 1.5f}));
  }
  const auto ids = (*session)->run(inputs, "same_ids");
  ASSERT_TRUE(ids) << ids.error();
  ASSERT_NE(ids->integers(), nullptr);
  EXPECT_EQ(*ids->integers(), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(OnnxInferenceTest, GivesTheRuntimesTextForWhatItCannotLoadOrRun) {
  struct Case {
    const char* what;
    NamedInputs inputs;
    const char* output;
  };
  auto session = runtime_->load_session(dir_.path() / "scaled.onnx", 1);
  ASSERT_TRUE(session) << session.error();
  const auto ids = tensor({1, 2}, std::vector<std::int64_t>{4, 5});
  const auto scale = tensor({1}, std::vector<float>{2.0f});
  const std::vector<Case> cases = {
      {"an output the model lacks", {{"ids", ids}, {"scale", scale}}, "nothing"},
      {"an input missing", {{"ids", ids}}, "scaled"},
      {"an input of the wrong kind", {{"ids", scale}, {"scale", scale}}, "scaled"},
      {"an input the model lacks", {{"ids", ids}, {"scale", scale}, {"other", scale}}, "scaled"},
  };
  for (const Case& c : cases) {
    const auto result = (*session)->run(c.inputs, c.output);
    EXPECT_FALSE(result) << c.what;
    if (!result) {
      EXPECT_FALSE(result.error().empty()) << c.what;
    }
  }
  // The session still runs after those refusals.
  const auto scaled = (*session)->run({{"ids", ids}, {"scale", scale}}, "scaled");
  ASSERT_TRUE(scaled) << scaled.error();
  EXPECT_EQ(*scaled->floats(), (std::vector<float>{8.0f, 10.0f}));

  for (const char* model : {"corrupt.onnx", "missing.onnx"}) {
    const auto refused = runtime_->load_session(dir_.path() / model, 1);
    EXPECT_FALSE(refused) << model;
    if (!refused) {
      EXPECT_FALSE(refused.error().empty()) << model;
    }
  }
}

}  // namespace
}  // namespace trovalen::voice_packs
