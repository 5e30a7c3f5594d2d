// The one way the program loads the neural-network runtime of the voice pack: the library file at
// "runtime/libonnxruntime.so" of the pack's folder is opened, hashed from that open file, and only
// when its SHA-256 is the one the program expects is that same file loaded (so a file swapped in
// after the check is never the one loaded). A load that worked serves every later caller of the
// process, whatever its folder; a failure is not kept (the download may put the right file there
// later).
#pragma once

#include "base/file_digest.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace trovalen::onnx_gate {

// The library, in the pack's folder.
inline constexpr std::string_view kRuntimeLibrary = "runtime/libonnxruntime.so";

enum class GateFailure {
  not_in_build,  // no digest is expected at all: this build carries no runtime
  missing,       // the file cannot be opened or read
  modified,      // its digest is not the expected one: it was not loaded
  unloadable,    // it matched but the system could not load it, or it lacks the runtime's entry point
};

// The loaded runtime; it stays loaded for the life of the process.
struct LoadedRuntime {
  void* library = nullptr;
  void* api_base = nullptr;  // the runtime's entry point, "OrtGetApiBase"
};

// Loads the runtime of `pack_folder` when its digest is `expected`, or gives the runtime loaded
// earlier. Callers arriving while a check runs wait for it.
[[nodiscard]] std::expected<const LoadedRuntime*, GateFailure> check_onnx_runtime(
    const std::filesystem::path& pack_folder, const std::optional<Sha256Digest>& expected);

// Forgets and unloads a loaded runtime, so that a test can check again.
void forget_runtime_for_testing();

}  // namespace trovalen::onnx_gate
