#include "creations/cutout.h"

#include "base/logging.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>
#include <thread>

namespace trovalen::creations {
namespace {

namespace fs = std::filesystem;

constexpr auto cutout_log = logging::logger<"trovalen_app::cutout">;

constexpr std::array<float, 3> kMean = {0.485f, 0.456f, 0.406f};
constexpr std::array<float, 3> kDeviation = {0.229f, 0.224f, 0.225f};

std::string failure(const CutoutStepError& error) {
  cutout_log().warn("détourage ({}) : {}", error.step, error.text);
  return fmt::format("Détourage impossible ({}).", error.step);
}

std::uint8_t to_byte(float value) {
  if (std::isnan(value)) return 0;
  const float scaled = std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f);
  return static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

}  // namespace

int intra_op_threads_for(unsigned processors) { return static_cast<int>(std::clamp(processors / 2, 1u, 8u)); }

void prepare_cutout_input(std::string_view picture, std::span<float> out) {
  const std::size_t pixels = picture.size() / 3;
  for (std::size_t i = 0; i < pixels; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      const auto byte = static_cast<float>(static_cast<unsigned char>(picture[i * 3 + c]));
      out[c * pixels + i] = (byte / 255.0f - kMean[c]) / kDeviation[c];
    }
  }
}

std::string mask_from_scores(std::span<const float> scores) {
  const bool probabilities = std::all_of(scores.begin(), scores.end(), [](float v) { return v >= 0.0f && v <= 1.0f; });
  std::string mask(scores.size(), '\0');
  for (std::size_t i = 0; i < scores.size(); ++i) {
    float v = scores[i];
    if (!probabilities && !std::isnan(v)) v = std::min(1.0f, 1.0f / (1.0f + std::exp(-v)));
    mask[i] = static_cast<char>(to_byte(v));
  }
  return mask;
}

CutoutService::CutoutService(EngineLoader loader, std::shared_ptr<const Clock> clock,
                             std::function<unsigned()> processors)
    : loader_(std::move(loader)), clock_(std::move(clock)), processors_(std::move(processors)) {
  if (!processors_) processors_ = [] { return std::thread::hardware_concurrency(); };
}

std::shared_ptr<SegmentationEngine> CutoutService::engine(const fs::path& engine_folder, EngineState& state) {
  std::lock_guard lock(engine_mutex_);
  state = EngineState::ready;
  if (engine_) return engine_;
  const std::uint64_t now = clock_->now_ms();
  auto failed = [this, &state] {
    state = not_in_build_ ? EngineState::not_in_build : EngineState::absent;
    return nullptr;
  };
  if (failed_at_ms_ && now - *failed_at_ms_ < kEngineRetryMs) return failed();
  auto loaded = loader_ ? loader_(engine_folder) : std::unexpected(EngineMissing{"aucun moteur", true});
  if (!loaded || !*loaded) {
    failed_at_ms_ = now;
    not_in_build_ = !loaded && loaded.error().not_in_build;
    cutout_log().warn("moteur du détourage non chargé : {}",
                      loaded ? std::string("aucun moteur") : loaded.error().text);
    return failed();
  }
  engine_ = std::move(*loaded);
  failed_at_ms_.reset();
  return engine_;
}

EngineState CutoutService::engine_state(const fs::path& engine_folder) {
  EngineState state = EngineState::ready;
  (void)engine(engine_folder, state);
  return state;
}

std::expected<std::string, std::string> CutoutService::compute_mask(const fs::path& engine_folder,
                                                                    const fs::path& pack_folder,
                                                                    std::string_view picture) {
  if (picture.size() != kPreparedPictureBytes) {
    return std::unexpected(
        fmt::format("Image préparée invalide ({} octets au lieu de {}).", picture.size(), kPreparedPictureBytes));
  }
  std::vector<float> input(kPreparedPictureBytes);
  prepare_cutout_input(picture, input);
  const fs::path model = pack_folder / std::string(kCutoutModelFile);
  std::error_code ec;
  if (!fs::is_regular_file(model, ec)) return std::unexpected(std::string("Le détourage n'est pas installé."));
  EngineState state = EngineState::ready;
  auto runtime = engine(engine_folder, state);
  if (!runtime && state == EngineState::not_in_build) {
    return std::unexpected(std::string(kCutoutNotInBuild));
  }
  if (!runtime) {
    return std::unexpected(std::string(
        "Le moteur d'IA n'est pas encore là (il arrive avec les voix réalistes) : réessaie dans quelques minutes."));
  }

  std::lock_guard lock(session_mutex_);
  if (!session_ || !session_model_ || session_model_->lexically_normal() != model.lexically_normal()) {
    const SessionSettings settings{.intra_op_threads = intra_op_threads_for(processors_()), .inter_op_threads = 1};
    auto opened = runtime->open_session(model, settings);
    if (!opened) return std::unexpected(failure(opened.error()));
    session_ = std::move(*opened);
    session_model_ = model;
  }
  auto scores = session_->run(input);
  if (!scores) return std::unexpected(failure(scores.error()));
  if (scores->size() != kCutoutPixels) {
    return std::unexpected(fmt::format("Détourage impossible (masque de {} points).", scores->size()));
  }
  return mask_from_scores(*scores);
}

EngineLoader no_engine_loader() {
  return [](const fs::path&) -> std::expected<std::shared_ptr<SegmentationEngine>, EngineMissing> {
    return std::unexpected(EngineMissing{"le moteur d'IA n'est pas vérifiable dans cette version", true});
  };
}

}  // namespace trovalen::creations
