// What the Supertonic voices need of a neural-network runtime: sessions made from model files and
// runs of them with named input tensors, reading one named output. The runtime's own binding sits
// behind these two interfaces; tests give scripted ones.
#pragma once

#include "onnx_gate/runtime_gate.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace trovalen::voice_packs {

// A tensor of 32-bit floats or of 64-bit integers.
struct Tensor {
  std::vector<std::int64_t> shape;
  std::variant<std::vector<float>, std::vector<std::int64_t>> values;

  [[nodiscard]] const std::vector<float>* floats() const { return std::get_if<std::vector<float>>(&values); }
  [[nodiscard]] const std::vector<std::int64_t>* integers() const {
    return std::get_if<std::vector<std::int64_t>>(&values);
  }
};

// Inputs by name, in the order a run passes them; several runs share the same tensors.
using NamedInputs = std::vector<std::pair<std::string, std::shared_ptr<const Tensor>>>;

// One loaded model.
class InferenceSession {
 public:
  virtual ~InferenceSession() = default;
  // Runs the model and gives its output named `output`, or the runtime's error text.
  virtual std::expected<Tensor, std::string> run(const NamedInputs& inputs, std::string_view output) = 0;
};

// Makes sessions from model files.
class InferenceRuntime {
 public:
  virtual ~InferenceRuntime() = default;
  // A session of the model at `model`, computed on the processor with `intra_threads` threads
  // within an operation and one between operations; the runtime's error text otherwise.
  virtual std::expected<std::unique_ptr<InferenceSession>, std::string> load_session(const std::filesystem::path& model,
                                                                                     int intra_threads) = 0;
};

// The runtime that the pack carries, once the gate loaded it (`open` gives it, or why not):
// sessions on the processor, input tensors lent to the runtime for one run, the output copied.
// A runtime never loaded refuses every session with a text saying so (the voices then say their
// model cannot be read).
using RuntimeOpener = std::function<std::expected<const onnx_gate::LoadedRuntime*, onnx_gate::GateFailure>()>;
[[nodiscard]] std::shared_ptr<InferenceRuntime> onnx_inference_runtime(RuntimeOpener open);

}  // namespace trovalen::voice_packs
