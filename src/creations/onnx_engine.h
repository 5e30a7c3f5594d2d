// The segmentation engine over ONNX Runtime's C interface, reached only through the runtime gate
// (the library is loaded once its digest is the expected one): CPU sessions with the given thread
// counts, one 32-bit float input given by position, every output asked for, the first read as
// 32-bit floats.
#pragma once

#include "creations/cutout.h"
#include "onnx_gate/runtime_gate.h"

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace trovalen::creations {

// Opens the runtime through its gate: the voice pack's opener, set once the voice packs are set
// up (after the creations); until then, and without one, the runtime is missing.
class RuntimeOpenerSlot {
 public:
  using Opener = std::function<std::expected<const onnx_gate::LoadedRuntime*, onnx_gate::GateFailure>()>;
  void set(Opener opener) {
    std::lock_guard lock(mutex_);
    opener_ = std::move(opener);
  }
  [[nodiscard]] std::expected<const onnx_gate::LoadedRuntime*, onnx_gate::GateFailure> open() const {
    Opener opener;
    {
      std::lock_guard lock(mutex_);
      opener = opener_;
    }
    if (!opener) return std::unexpected(onnx_gate::GateFailure::missing);
    return opener();
  }

 private:
  mutable std::mutex mutex_;
  Opener opener_;
};

// The engine of a runtime the gate loaded; the runtime's reason when it cannot start.
[[nodiscard]] std::expected<std::shared_ptr<SegmentationEngine>, std::string> onnx_engine_from_runtime(
    const onnx_gate::LoadedRuntime& runtime);

// Why the gate gave no runtime, as the cutout's log says it.
[[nodiscard]] std::string_view gate_failure_text(onnx_gate::GateFailure failure);

// The shipped loader: the runtime through `opener`, then its engine.
[[nodiscard]] EngineLoader gated_engine_loader(std::shared_ptr<const RuntimeOpenerSlot> opener);

}  // namespace trovalen::creations
