#include "voice_packs/inference.h"

#include "onnx_gate/runtime_api.h"

#include <fmt/format.h>

#include <mutex>

namespace trovalen::voice_packs {
namespace {

using namespace onnx_gate;

// The runtime's environment, shared by every session made from it and released after the last.
class Environment {
 public:
  Environment(RuntimeApi api, OrtEnv* env) : api_(api), env_(env) {}
  ~Environment() { api_.release(kReleaseEnv, env_); }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  [[nodiscard]] const RuntimeApi& api() const { return api_; }
  [[nodiscard]] OrtEnv* env() const { return env_; }

 private:
  RuntimeApi api_;
  OrtEnv* env_;
};

// A handle released by its slot when the scope ends.
template <class T>
class Held {
 public:
  Held(const RuntimeApi& api, RuntimeSlot slot) : api_(api), slot_(slot) {}
  ~Held() { api_.release(slot_, handle); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* handle = nullptr;

 private:
  const RuntimeApi& api_;
  RuntimeSlot slot_;
};

class OnnxSession final : public InferenceSession {
 public:
  OnnxSession(std::shared_ptr<const Environment> environment, OrtSession* session)
      : environment_(std::move(environment)), session_(session) {}
  ~OnnxSession() override { environment_->api().release(kReleaseSession, session_); }
  OnnxSession(const OnnxSession&) = delete;
  OnnxSession& operator=(const OnnxSession&) = delete;

  std::expected<Tensor, std::string> run(const NamedInputs& inputs, std::string_view output) override {
    const RuntimeApi& api = environment_->api();
    Held<OrtMemoryInfo> memory(api, kReleaseMemoryInfo);
    if (auto error = api.failed(api.fn<OrtStatus* (*)(int, int, OrtMemoryInfo**)>(kCreateCpuMemoryInfo)(
            kArenaAllocator, kMemTypeDefault, &memory.handle))) {
      return std::unexpected(std::move(*error));
    }
    std::vector<const char*> names;
    std::vector<std::unique_ptr<Held<OrtValue>>> values;
    std::vector<const OrtValue*> value_handles;
    for (const auto& [name, tensor] : inputs) {
      if (!tensor) return std::unexpected(fmt::format("entrée {} absente", name));
      // The runtime reads the input in place for this run only and never writes it.
      void* data = nullptr;
      std::size_t bytes = 0;
      int type = 0;
      if (const auto* floats = tensor->floats()) {
        data = const_cast<float*>(floats->data());
        bytes = floats->size() * sizeof(float);
        type = kElementFloat;
      } else if (const auto* integers = tensor->integers()) {
        data = const_cast<std::int64_t*>(integers->data());
        bytes = integers->size() * sizeof(std::int64_t);
        type = kElementInt64;
      }
      auto value = std::make_unique<Held<OrtValue>>(api, kReleaseValue);
      if (auto error = api.failed(api.fn<OrtStatus* (*)(const OrtMemoryInfo*, void*, std::size_t, const std::int64_t*,
                                                        std::size_t, int, OrtValue**)>(kCreateTensorWithDataAsOrtValue)(
              memory.handle, data, bytes, tensor->shape.data(), tensor->shape.size(), type, &value->handle))) {
        return std::unexpected(fmt::format("entrée {} : {}", name, *error));
      }
      names.push_back(name.c_str());
      value_handles.push_back(value->handle);
      values.push_back(std::move(value));
    }
    const std::string output_name(output);
    const char* output_names[] = {output_name.c_str()};
    Held<OrtValue> result(api, kReleaseValue);
    if (auto error = api.failed(
            api.fn<OrtStatus* (*)(OrtSession*, const OrtRunOptions*, const char* const*, const OrtValue* const*,
                                  std::size_t, const char* const*, std::size_t, OrtValue**)>(kRun)(
                session_, nullptr, names.data(), value_handles.data(), value_handles.size(), output_names, 1,
                &result.handle))) {
      return std::unexpected(std::move(*error));
    }
    return read_output(api, result.handle, output_name);
  }

 private:
  static std::expected<Tensor, std::string> read_output(const RuntimeApi& api, OrtValue* value,
                                                        const std::string& name) {
    const std::string unreadable = fmt::format("sortie {} illisible", name);
    int is_tensor = 0;
    if (!value || api.failed(api.fn<OrtStatus* (*)(const OrtValue*, int*)>(kIsTensor)(value, &is_tensor)) ||
        !is_tensor) {
      return std::unexpected(unreadable);
    }
    Held<OrtTensorTypeAndShapeInfo> info(api, kReleaseTensorTypeAndShapeInfo);
    int type = 0;
    std::size_t rank = 0;
    std::size_t count = 0;
    if (api.failed(api.fn<OrtStatus* (*)(const OrtValue*, OrtTensorTypeAndShapeInfo**)>(kGetTensorTypeAndShape)(
            value, &info.handle)) ||
        api.failed(api.fn<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, int*)>(kGetTensorElementType)(info.handle,
                                                                                                         &type)) ||
        api.failed(api.fn<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t*)>(kGetDimensionsCount)(
            info.handle, &rank)) ||
        api.failed(api.fn<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t*)>(kGetTensorShapeElementCount)(
            info.handle, &count))) {
      return std::unexpected(unreadable);
    }
    Tensor tensor;
    tensor.shape.resize(rank);
    if (api.failed(api.fn<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::int64_t*, std::size_t)>(kGetDimensions)(
            info.handle, tensor.shape.data(), rank))) {
      return std::unexpected(unreadable);
    }
    void* data = nullptr;
    if (count > 0 && (api.failed(api.fn<OrtStatus* (*)(OrtValue*, void**)>(kGetTensorMutableData)(value, &data)) ||
                      data == nullptr)) {
      return std::unexpected(unreadable);
    }
    if (type == kElementFloat) {
      const auto* first = static_cast<const float*>(data);
      tensor.values = std::vector<float>(first, first + count);
    } else if (type == kElementInt64) {
      const auto* first = static_cast<const std::int64_t*>(data);
      tensor.values = std::vector<std::int64_t>(first, first + count);
    } else {
      return std::unexpected(fmt::format("sortie {} d'un type non lu ({})", name, type));
    }
    return tensor;
  }

  std::shared_ptr<const Environment> environment_;
  OrtSession* session_;
};

class OnnxRuntime final : public InferenceRuntime {
 public:
  explicit OnnxRuntime(RuntimeOpener open) : open_(std::move(open)) {}

  std::expected<std::unique_ptr<InferenceSession>, std::string> load_session(const std::filesystem::path& model,
                                                                             int intra_threads) override {
    auto environment = this->environment();
    if (!environment) return std::unexpected(std::move(environment.error()));
    const RuntimeApi& api = (*environment)->api();
    Held<OrtSessionOptions> options(api, kReleaseSessionOptions);
    if (auto error = api.failed(api.fn<OrtStatus* (*)(OrtSessionOptions**)>(kCreateSessionOptions)(&options.handle)))
      return std::unexpected(std::move(*error));
    if (auto error = api.failed(
            api.fn<OrtStatus* (*)(OrtSessionOptions*, int)>(kSetIntraOpNumThreads)(options.handle, intra_threads)))
      return std::unexpected(std::move(*error));
    if (auto error =
            api.failed(api.fn<OrtStatus* (*)(OrtSessionOptions*, int)>(kSetInterOpNumThreads)(options.handle, 1)))
      return std::unexpected(std::move(*error));
    OrtSession* session = nullptr;
    if (auto error =
            api.failed(api.fn<OrtStatus* (*)(const OrtEnv*, const char*, const OrtSessionOptions*, OrtSession**)>(
                kCreateSession)((*environment)->env(), model.c_str(), options.handle, &session))) {
      return std::unexpected(std::move(*error));
    }
    return std::make_unique<OnnxSession>(*environment, session);
  }

 private:
  std::expected<std::shared_ptr<const Environment>, std::string> environment() {
    std::lock_guard lock(mutex_);
    if (environment_) return environment_;
    if (!open_) return std::unexpected(std::string("moteur ONNX non chargé"));
    const auto loaded = open_();
    if (!loaded) return std::unexpected(std::string("moteur ONNX non chargé"));
    const auto api = runtime_api(**loaded);
    if (!api) return std::unexpected(std::string("moteur ONNX d'une version non prise en charge"));
    OrtEnv* env = nullptr;
    if (auto error = api->failed(api->fn<OrtStatus* (*)(int, const char*, OrtEnv**)>(kCreateEnv)(
            kLoggingWarning, "trovalen-supertonic", &env))) {
      return std::unexpected(std::move(*error));
    }
    environment_ = std::make_shared<const Environment>(*api, env);
    return environment_;
  }

  RuntimeOpener open_;
  std::mutex mutex_;
  std::shared_ptr<const Environment> environment_;
};

}  // namespace

std::shared_ptr<InferenceRuntime> onnx_inference_runtime(RuntimeOpener open) {
  return std::make_shared<OnnxRuntime>(std::move(open));
}

}  // namespace trovalen::voice_packs
