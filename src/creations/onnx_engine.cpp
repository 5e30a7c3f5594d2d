#include "creations/onnx_engine.h"

#include "onnx_gate/runtime_api.h"

#include <array>
#include <cstdint>
#include <vector>

namespace trovalen::creations {
namespace {

using namespace onnx_gate;
using Api = RuntimeApi;
using Slot = RuntimeSlot;

class OnnxSession final : public SegmentationSession {
 public:
  OnnxSession(Api api, OrtSession* session, std::string input_name, std::vector<std::string> output_names)
      : api_(api), session_(session), input_name_(std::move(input_name)), output_names_(std::move(output_names)) {}
  ~OnnxSession() override { api_.release(kReleaseSession, session_); }

  std::expected<std::vector<float>, CutoutStepError> run(std::span<float> input) override {
    auto fail = [](std::string step, std::string text) {
      return std::unexpected(CutoutStepError{std::move(step), std::move(text)});
    };
    OrtMemoryInfo* memory = nullptr;
    if (auto error = api_.failed(api_.fn<OrtStatus* (*)(int, int, OrtMemoryInfo**)>(kCreateCpuMemoryInfo)(
            kArenaAllocator, kMemTypeDefault, &memory))) {
      return fail("image", *error);
    }
    const std::array<std::int64_t, 4> shape = {1, 3, static_cast<std::int64_t>(kCutoutSide),
                                               static_cast<std::int64_t>(kCutoutSide)};
    OrtValue* tensor = nullptr;
    auto created = api_.failed(api_.fn<OrtStatus* (*)(const OrtMemoryInfo*, void*, std::size_t, const std::int64_t*,
                                                      std::size_t, int, OrtValue**)>(kCreateTensorWithDataAsOrtValue)(
        memory, input.data(), input.size() * sizeof(float), shape.data(), shape.size(), kElementFloat, &tensor));
    api_.release(kReleaseMemoryInfo, memory);
    if (created) return fail("image", *created);

    std::vector<const char*> names;
    for (const std::string& name : output_names_) names.push_back(name.c_str());
    std::vector<OrtValue*> outputs(names.size(), nullptr);
    const char* input_name = input_name_.c_str();
    const OrtValue* inputs[] = {tensor};
    auto ran = api_.failed(
        api_.fn<OrtStatus* (*)(OrtSession*, const OrtRunOptions*, const char* const*, const OrtValue* const*,
                               std::size_t, const char* const*, std::size_t, OrtValue**)>(kRun)(
            session_, nullptr, &input_name, inputs, 1, names.data(), names.size(), outputs.data()));
    api_.release(kReleaseValue, tensor);
    auto release_outputs = [&] {
      for (OrtValue* value : outputs) api_.release(kReleaseValue, value);
    };
    if (ran) {
      release_outputs();
      return fail("calcul", *ran);
    }
    auto scores = read_floats(outputs.empty() ? nullptr : outputs[0]);
    release_outputs();
    if (!scores) return fail("masque", scores.error());
    return std::move(*scores);
  }

 private:
  std::expected<std::vector<float>, std::string> read_floats(OrtValue* value) const {
    if (!value) return std::unexpected(std::string("aucune sortie"));
    int is_tensor = 0;
    if (auto error = api_.failed(api_.fn<OrtStatus* (*)(const OrtValue*, int*)>(kIsTensor)(value, &is_tensor))) {
      return std::unexpected(*error);
    }
    if (!is_tensor) return std::unexpected(std::string("la première sortie n'est pas un tenseur"));
    OrtTensorTypeAndShapeInfo* info = nullptr;
    if (auto error = api_.failed(api_.fn<OrtStatus* (*)(const OrtValue*, OrtTensorTypeAndShapeInfo**)>(
            kGetTensorTypeAndShape)(value, &info))) {
      return std::unexpected(*error);
    }
    int type = 0;
    std::size_t count = 0;
    auto typed = api_.failed(
        api_.fn<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, int*)>(kGetTensorElementType)(info, &type));
    auto counted = typed ? std::nullopt
                         : api_.failed(api_.fn<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t*)>(
                               kGetTensorShapeElementCount)(info, &count));
    api_.release(kReleaseTensorTypeAndShapeInfo, info);
    if (typed) return std::unexpected(*typed);
    if (counted) return std::unexpected(*counted);
    if (type != kElementFloat) return std::unexpected(std::string("la première sortie n'est pas en flottants 32 bits"));
    void* data = nullptr;
    if (auto error = api_.failed(api_.fn<OrtStatus* (*)(OrtValue*, void**)>(kGetTensorMutableData)(value, &data))) {
      return std::unexpected(*error);
    }
    const auto* floats = static_cast<const float*>(data);
    return std::vector<float>(floats, floats + count);
  }

  Api api_;
  OrtSession* session_;
  std::string input_name_;
  std::vector<std::string> output_names_;
};

class OnnxEngine final : public SegmentationEngine {
 public:
  OnnxEngine(Api api, OrtEnv* env) : api_(api), env_(env) {}
  ~OnnxEngine() override { api_.release(kReleaseEnv, env_); }

  std::expected<std::unique_ptr<SegmentationSession>, CutoutStepError> open_session(
      const std::filesystem::path& model, const SessionSettings& settings) override {
    auto fail = [](std::string step, std::string text) {
      return std::unexpected(CutoutStepError{std::move(step), std::move(text)});
    };
    OrtSessionOptions* options = nullptr;
    if (auto error = api_.failed(api_.fn<OrtStatus* (*)(OrtSessionOptions**)>(kCreateSessionOptions)(&options))) {
      return fail("moteur", *error);
    }
    auto set_threads = [&](Slot slot, int count) {
      return api_.failed(api_.fn<OrtStatus* (*)(OrtSessionOptions*, int)>(slot)(options, count));
    };
    if (auto error = set_threads(kSetIntraOpNumThreads, settings.intra_op_threads)) {
      api_.release(kReleaseSessionOptions, options);
      return fail("moteur", *error);
    }
    if (auto error = set_threads(kSetInterOpNumThreads, settings.inter_op_threads)) {
      api_.release(kReleaseSessionOptions, options);
      return fail("moteur", *error);
    }
    OrtSession* session = nullptr;
    auto opened =
        api_.failed(api_.fn<OrtStatus* (*)(const OrtEnv*, const char*, const OrtSessionOptions*, OrtSession**)>(
            kCreateSession)(env_, model.c_str(), options, &session));
    api_.release(kReleaseSessionOptions, options);
    if (opened) return fail("modèle", *opened);

    auto names = io_names(session);
    if (!names) {
      api_.release(kReleaseSession, session);
      return fail("modèle", names.error());
    }
    return std::make_unique<OnnxSession>(api_, session, std::move(names->first), std::move(names->second));
  }

 private:
  // The first input's name and every output's name.
  std::expected<std::pair<std::string, std::vector<std::string>>, std::string> io_names(OrtSession* session) const {
    OrtAllocator* allocator = nullptr;
    if (auto error =
            api_.failed(api_.fn<OrtStatus* (*)(OrtAllocator**)>(kGetAllocatorWithDefaultOptions)(&allocator))) {
      return std::unexpected(*error);
    }
    auto name_at = [&](Slot slot, std::size_t index) -> std::expected<std::string, std::string> {
      char* name = nullptr;
      if (auto error = api_.failed(api_.fn<OrtStatus* (*)(const OrtSession*, std::size_t, OrtAllocator*, char**)>(slot)(
              session, index, allocator, &name))) {
        return std::unexpected(*error);
      }
      std::string out = name ? name : "";
      if (name) api_.fn<OrtStatus* (*)(OrtAllocator*, void*)>(kAllocatorFree)(allocator, name);
      return out;
    };
    std::size_t inputs = 0;
    std::size_t outputs = 0;
    if (auto error = api_.failed(
            api_.fn<OrtStatus* (*)(const OrtSession*, std::size_t*)>(kSessionGetInputCount)(session, &inputs))) {
      return std::unexpected(*error);
    }
    if (auto error = api_.failed(
            api_.fn<OrtStatus* (*)(const OrtSession*, std::size_t*)>(kSessionGetOutputCount)(session, &outputs))) {
      return std::unexpected(*error);
    }
    if (inputs == 0 || outputs == 0) return std::unexpected(std::string("le modèle n'a pas d'entrée ou de sortie"));
    auto input = name_at(kSessionGetInputName, 0);
    if (!input) return std::unexpected(input.error());
    std::vector<std::string> output_names;
    for (std::size_t i = 0; i < outputs; ++i) {
      auto name = name_at(kSessionGetOutputName, i);
      if (!name) return std::unexpected(name.error());
      output_names.push_back(std::move(*name));
    }
    return std::pair{std::move(*input), std::move(output_names)};
  }

  Api api_;
  OrtEnv* env_;
};

}  // namespace

std::expected<std::shared_ptr<SegmentationEngine>, std::string> onnx_engine_from_runtime(const LoadedRuntime& runtime) {
  // The gate keeps the runtime loaded for the process: its threads and statics stay with it.
  const std::optional<Api> api = runtime_api(runtime);
  if (!api) return std::unexpected(std::string("version de l'interface non prise en charge"));
  OrtEnv* env = nullptr;
  if (auto error = api->failed(api->fn<OrtStatus* (*)(int, const char*, OrtEnv**)>(kCreateEnv)(
          kLoggingWarning, "trovalen-detourage", &env))) {
    return std::unexpected(*error);
  }
  return std::make_shared<OnnxEngine>(*api, env);
}

std::string_view gate_failure_text(GateFailure failure) {
  switch (failure) {
    case GateFailure::modified: return "moteur ONNX modifié, refusé (réinstallez Trovalen ZEZA)";
    case GateFailure::unloadable: return "moteur ONNX impossible à charger";
    case GateFailure::not_in_build: return "moteur ONNX absent de cette version";
    case GateFailure::missing: break;
  }
  return "moteur ONNX introuvable (il arrive avec les voix réalistes)";
}

EngineLoader gated_engine_loader(std::shared_ptr<const RuntimeOpenerSlot> opener) {
  return [opener = std::move(opener)](
             const std::filesystem::path&) -> std::expected<std::shared_ptr<SegmentationEngine>, EngineMissing> {
    auto loaded = opener->open();
    if (!loaded) {
      return std::unexpected(
          EngineMissing{std::string(gate_failure_text(loaded.error())), loaded.error() == GateFailure::not_in_build});
    }
    auto engine = onnx_engine_from_runtime(**loaded);
    if (!engine) return std::unexpected(EngineMissing{std::move(engine.error())});
    return std::move(*engine);
  };
}

}  // namespace trovalen::creations
