// Background removal: the mask that says, pixel by pixel, how likely a prepared 1024 × 1024
// picture's pixel is to belong to its subject, computed on this computer by a segmentation
// network. The network runs behind SegmentationEngine (ONNX Runtime in the shipped program); the
// engine is loaded from the neural voice pack when first needed, and again after a failure once a
// minute has passed; one session is kept for the process and used by one computation at a time.
#pragma once

#include "base/clock.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::creations {

inline constexpr std::size_t kCutoutSide = 1024;
inline constexpr std::size_t kCutoutPixels = kCutoutSide * kCutoutSide;
inline constexpr std::size_t kPreparedPictureBytes = kCutoutPixels * 3;
inline constexpr std::string_view kCutoutModelFile = "birefnet-lite.onnx";
inline constexpr std::uint64_t kEngineRetryMs = 60'000;
// A mask's refusal in a build without the runtime.
inline constexpr std::string_view kCutoutNotInBuild = "Le détourage n'est pas disponible dans cette version.";

// A failure of the network's runtime at one step: "moteur", "modèle", "image", "calcul", "masque".
struct CutoutStepError {
  std::string step;
  std::string text;  // the runtime's own text
};

// The thread counts a session runs with.
struct SessionSettings {
  int intra_op_threads = 1;
  int inter_op_threads = 1;
};

// One loaded network. run() takes the 1 × 3 × 1024 × 1024 input and gives the first output's
// values (any number of them).
class SegmentationSession {
 public:
  virtual ~SegmentationSession() = default;
  [[nodiscard]] virtual std::expected<std::vector<float>, CutoutStepError> run(std::span<float> input) = 0;
};

// The runtime that builds sessions ("moteur" when the options are refused, "modèle" when the
// model file is).
class SegmentationEngine {
 public:
  virtual ~SegmentationEngine() = default;
  [[nodiscard]] virtual std::expected<std::unique_ptr<SegmentationSession>, CutoutStepError> open_session(
      const std::filesystem::path& model, const SessionSettings& settings) = 0;
};

// Why no engine loaded: the text for the log, and whether this build carries no runtime at all (the
// engine then never comes, where a missing one arrives with the voice download).
struct EngineMissing {
  std::string text;
  bool not_in_build = false;
};

// Loads the engine from the voice pack's folder after checking it; the reason when it cannot.
using EngineLoader =
    std::function<std::expected<std::shared_ptr<SegmentationEngine>, EngineMissing>(const std::filesystem::path&)>;

// Where the engine stands for `cutout_status` and the masks.
enum class EngineState {
  ready,
  absent,        // not loaded yet: it comes with the neural voice pack
  not_in_build,  // this build carries no runtime: background removal is not part of it
};

// The intra-operation threads for `processors` logical processors: half, at least 1, at most 8.
[[nodiscard]] int intra_op_threads_for(unsigned processors);

// The network's input: per pixel and channel (byte / 255 − mean) / deviation, planes R, G, B.
void prepare_cutout_input(std::string_view picture, std::span<float> out);

// 1,048,576 values to mask bytes: taken as probabilities when every value lies in [0, 1] (NaN
// outside), else through the logistic function; × 255, halves away from zero, NaN 0.
[[nodiscard]] std::string mask_from_scores(std::span<const float> scores);

// The process's background removal: the engine slot and the one session.
class CutoutService {
 public:
  CutoutService(EngineLoader loader, std::shared_ptr<const Clock> clock,
                std::function<unsigned()> processors = nullptr);

  // Whether the engine is there: loads it when it never was, or when its last failure is a minute
  // old. Blocking.
  [[nodiscard]] EngineState engine_state(const std::filesystem::path& engine_folder);
  [[nodiscard]] bool engine_available(const std::filesystem::path& engine_folder) {
    return engine_state(engine_folder) == EngineState::ready;
  }

  // The mask of a prepared picture (3,145,728 bytes: rows of R, G, B), or the French sentence.
  // Blocking: run it on the pool for blocking work. Computations run one at a time.
  [[nodiscard]] std::expected<std::string, std::string> compute_mask(const std::filesystem::path& engine_folder,
                                                                     const std::filesystem::path& pack_folder,
                                                                     std::string_view picture);

 private:
  std::shared_ptr<SegmentationEngine> engine(const std::filesystem::path& engine_folder, EngineState& state);

  EngineLoader loader_;
  std::shared_ptr<const Clock> clock_;
  std::function<unsigned()> processors_;

  std::mutex engine_mutex_;
  std::shared_ptr<SegmentationEngine> engine_;
  std::optional<std::uint64_t> failed_at_ms_;
  bool not_in_build_ = false;  // what the last failure said

  std::mutex session_mutex_;
  std::optional<std::filesystem::path> session_model_;
  std::unique_ptr<SegmentationSession> session_;
};

// A loader for an installation that has no runtime: every load fails as not in this build.
[[nodiscard]] EngineLoader no_engine_loader();

}  // namespace trovalen::creations
