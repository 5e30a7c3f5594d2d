#include "tts/engine.h"

namespace trovalen::tts {

std::shared_ptr<SpeechEngine> engine_for(const EngineSet& engines, EngineKind kind) {
  if (kind == EngineKind::google) return engines.google;
  if (kind == EngineKind::windows) return engines.windows;
  for (const auto& engine : engines.extra) {
    if (engine && engine->kind() == kind) return engine;
  }
  return nullptr;
}

void register_engine(EngineSet& engines, std::shared_ptr<SpeechEngine> engine) {
  engines.extra.push_back(std::move(engine));
}

}  // namespace trovalen::tts
