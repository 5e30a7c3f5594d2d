#include "voice_packs/supertonic_engine.h"

#include "base/text.h"
#include "voice_packs/french_numbers.h"
#include "voice_packs/pitch.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace trovalen::voice_packs {
namespace {

constexpr std::string_view kSupertonicLabel = "Voix Supertonic";
constexpr std::array<std::string_view, 10> kVoices = {"F1", "F2", "F3", "F4", "F5", "M1", "M2", "M3", "M4", "M5"};

}  // namespace

float supertonic_speed(std::uint16_t rate) {
  return static_cast<float>(std::clamp<std::uint16_t>(rate, 50, 200)) * 1.05f / 100.0f;
}

SupertonicEngine::SupertonicEngine(std::shared_ptr<SupertonicBackend> backend, std::shared_ptr<PackTable> table,
                                   std::shared_ptr<const std::atomic<bool>> terms, boost::asio::any_io_executor pool,
                                   std::chrono::milliseconds time_limit)
    : backend_(std::move(backend)),
      table_(std::move(table)),
      terms_(std::move(terms)),
      pool_(std::move(pool)),
      time_limit_(time_limit) {}

boost::asio::awaitable<tts::SynthResult> SupertonicEngine::synthesize(std::string text, std::string rest,
                                                                      std::uint16_t rate, std::int16_t pitch) {
  if (std::find(kVoices.begin(), kVoices.end(), rest) == kVoices.end()) {
    co_return std::unexpected(fmt::format("{} inconnue ({}).", kSupertonicLabel, rest));
  }
  if (!table_->voice_pack_state(kSupertonicPack)) {
    if (table_->packs_busy.load())
      co_return std::unexpected(std::string("Voix Supertonic en cours de téléchargement."));
    co_return std::unexpected(
        std::string("Voix Supertonic : fichiers des voix absents (onglet TTS, « Télécharger les voix »)."));
  }
  if (!terms_ || !terms_->load()) {
    co_return std::unexpected(std::string(
        "Voix Supertonic : acceptez d'abord ses conditions d'utilisation (onglet TTS, « Voix réalistes (hors "
        "ligne) »)."));
  }
  std::string spoken = normalize_french_numbers(text);
  if (!has_alphanumeric(spoken)) co_return std::unexpected(fmt::format("{} : rien à lire.", kSupertonicLabel));
  tts::TurnJob job = [backend = backend_, folder = table_->pack_dir(kSupertonicPack), voice = rest,
                      spoken = std::move(spoken), speed = supertonic_speed(rate)](const tts::TurnStart& start) {
    return backend->synthesize(folder, voice, spoken, speed, start);
  };
  auto wav = co_await tts::run_blocking_synthesis_in_turn(blocked_, time_limit_, std::string(kSupertonicLabel), pool_,
                                                          std::move(job));
  if (!wav) co_return std::unexpected(std::move(wav.error()));
  std::string shifted = co_await apply_pitch(std::move(*wav), pitch, pool_);
  co_return tts::SynthAudio{std::nullopt, std::move(shifted), "wav"};
}

boost::asio::awaitable<tts::VoicesResult> SupertonicEngine::voices(bool) {
  co_return tts::supertonic_voices(available());
}

std::optional<tts::VoiceInfo> SupertonicEngine::voice_info(std::string_view rest) const {
  const std::string id = fmt::format("supertonic:{}", rest);
  for (tts::VoiceInfo& voice : tts::supertonic_voices(available())) {
    if (voice.id == id) return std::move(voice);
  }
  return std::nullopt;
}

bool SupertonicEngine::available() const { return table_->voice_pack_state(kSupertonicPack) && blocked_->load() == 0; }

}  // namespace trovalen::voice_packs
