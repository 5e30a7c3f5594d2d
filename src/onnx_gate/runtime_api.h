// ONNX Runtime's C interface as far as the program uses it, reached through the entry point of a
// runtime the gate loaded: opaque handles, and the function table that OrtGetApiBase hands out,
// whose slots keep their place in every version.
#pragma once

#include "onnx_gate/runtime_gate.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace trovalen::onnx_gate {

struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtMemoryInfo;
struct OrtValue;
struct OrtRunOptions;
struct OrtTensorTypeAndShapeInfo;
struct OrtAllocator;

// The version of the function table the program asks for.
inline constexpr std::uint32_t kRuntimeApiVersion = 11;

inline constexpr int kLoggingWarning = 2;
inline constexpr int kArenaAllocator = 1;
inline constexpr int kMemTypeDefault = 0;
inline constexpr int kElementFloat = 1;
inline constexpr int kElementInt64 = 7;

// The slots of the function table used here.
enum RuntimeSlot : std::size_t {
  kGetErrorMessage = 2,
  kCreateEnv = 3,
  kCreateSession = 7,
  kRun = 9,
  kCreateSessionOptions = 10,
  kSetIntraOpNumThreads = 24,
  kSetInterOpNumThreads = 25,
  kSessionGetInputCount = 30,
  kSessionGetOutputCount = 31,
  kSessionGetInputName = 36,
  kSessionGetOutputName = 37,
  kCreateTensorWithDataAsOrtValue = 49,
  kIsTensor = 50,
  kGetTensorMutableData = 51,
  kGetTensorElementType = 60,
  kGetDimensionsCount = 61,
  kGetDimensions = 62,
  kGetTensorShapeElementCount = 64,
  kGetTensorTypeAndShape = 65,
  kCreateCpuMemoryInfo = 69,
  kAllocatorFree = 76,
  kGetAllocatorWithDefaultOptions = 78,
  kReleaseEnv = 92,
  kReleaseStatus = 93,
  kReleaseMemoryInfo = 94,
  kReleaseSession = 95,
  kReleaseValue = 96,
  kReleaseTensorTypeAndShapeInfo = 99,
  kReleaseSessionOptions = 100,
};

class RuntimeApi {
 public:
  explicit RuntimeApi(const void* table) : table_(static_cast<void* const*>(table)) {}

  template <class F>
  F fn(RuntimeSlot slot) const {
    return reinterpret_cast<F>(table_[slot]);
  }

  // The status's text, the status released; nothing for success.
  std::optional<std::string> failed(OrtStatus* status) const {
    if (!status) return std::nullopt;
    const char* text = fn<const char* (*)(const OrtStatus*)>(kGetErrorMessage)(status);
    std::string message = text ? text : "erreur inconnue";
    fn<void (*)(OrtStatus*)>(kReleaseStatus)(status);
    return message;
  }

  template <class T>
  void release(RuntimeSlot slot, T* handle) const {
    if (handle) fn<void (*)(T*)>(slot)(handle);
  }

 private:
  void* const* table_;
};

// The function table of a loaded runtime; nothing when the runtime does not offer the version
// the program speaks.
[[nodiscard]] inline std::optional<RuntimeApi> runtime_api(const LoadedRuntime& runtime) {
  struct ApiBase {
    const void* (*get_api)(std::uint32_t version);
    const char* (*get_version_string)();
  };
  using GetApiBase = const ApiBase* (*)();
  if (!runtime.api_base) return std::nullopt;
  const ApiBase* base = reinterpret_cast<GetApiBase>(runtime.api_base)();
  if (!base || !base->get_api) return std::nullopt;
  const void* table = base->get_api(kRuntimeApiVersion);
  if (!table) return std::nullopt;
  return RuntimeApi(table);
}

}  // namespace trovalen::onnx_gate
