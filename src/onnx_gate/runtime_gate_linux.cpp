#include "base/logging.h"
#include "base/text.h"
#include "onnx_gate/runtime_gate.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace trovalen::onnx_gate {
namespace {

constexpr auto gate_log = logging::logger<"trovalen_app::tts::supertonic">;

std::mutex& gate_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::optional<LoadedRuntime>& loaded() {
  static std::optional<LoadedRuntime> runtime;
  return runtime;
}

// A descriptor that closes with it.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::expected<const LoadedRuntime*, GateFailure> check_onnx_runtime(const std::filesystem::path& pack_folder,
                                                                    const std::optional<Sha256Digest>& expected) {
  std::lock_guard lock(gate_mutex());
  if (loaded()) return &*loaded();
  if (!expected) return std::unexpected(GateFailure::not_in_build);
  const std::filesystem::path library = pack_folder / kRuntimeLibrary;
  Descriptor file;
  do {
    file.fd = ::open(library.c_str(), O_RDONLY | O_CLOEXEC);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) return std::unexpected(GateFailure::missing);
  const auto digest = descriptor_sha256(file.fd);
  if (!digest) return std::unexpected(GateFailure::missing);
  if (*digest != *expected) return std::unexpected(GateFailure::modified);
  // The file that was hashed, through its open descriptor: whatever the path names now.
  const std::string through = "/proc/self/fd/" + std::to_string(file.fd);
  void* handle = ::dlopen(through.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    gate_log().warn("supertonic : chargement d'ONNX Runtime impossible : {}",
                    error != nullptr ? utf8_lossy(error) : std::string("erreur inconnue"));
    return std::unexpected(GateFailure::unloadable);
  }
  void* entry = ::dlsym(handle, "OrtGetApiBase");
  if (entry == nullptr) {
    gate_log().warn("supertonic : chargement d'ONNX Runtime impossible : {}", "point d'entrée OrtGetApiBase absent");
    ::dlclose(handle);
    return std::unexpected(GateFailure::unloadable);
  }
  loaded() = LoadedRuntime{handle, entry};
  return &*loaded();
}

void forget_runtime_for_testing() {
  std::lock_guard lock(gate_mutex());
  // Unloaded too: the loader knows a library by the name it was opened under, and the next
  // check opens another file under a descriptor's name that may be the same.
  if (loaded()) ::dlclose(loaded()->library);
  loaded().reset();
}

}  // namespace trovalen::onnx_gate
