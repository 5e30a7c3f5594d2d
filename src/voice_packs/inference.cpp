#include "voice_packs/inference.h"

namespace trovalen::voice_packs {
namespace {

class UnboundRuntime final : public InferenceRuntime {
 public:
  std::expected<std::unique_ptr<InferenceSession>, std::string> load_session(const std::filesystem::path&,
                                                                             int) override {
    return std::unexpected(std::string("moteur de calcul des modèles non relié dans cette version"));
  }
};

}  // namespace

std::shared_ptr<InferenceRuntime> unbound_inference_runtime() { return std::make_shared<UnboundRuntime>(); }

}  // namespace trovalen::voice_packs
