#include "tts/windows_engine.h"

#include "base/logging.h"
#include "platform/speech_voices.h"
#include "tts/internal/blocking_race.h"

#include <fmt/format.h>

namespace trovalen::tts {
namespace {

constexpr auto windows_engine_log = logging::logger<"trovalen_app::tts::windows">;

// "Voix Windows", "Voix Linux": the local voices under the name of the system that gives them.
std::string local_label() { return fmt::format("Voix {}", engine_display_name(EngineKind::windows)); }

// The French text of a failing system call in its context ("synthèse", "liste des voix"), the
// system's own text going to the log.
std::string context_failure(std::string_view context, const platform::SpeechFailure& failure) {
  windows_engine_log().warn("voix {} ({}) : {}", engine_display_name(EngineKind::windows), context,
                            failure.detail.empty() ? "échec" : failure.detail);
  return fmt::format("{} : {} impossible.", local_label(), context);
}

std::string synthesis_failure(const platform::SpeechFailure& failure) {
  switch (failure.kind) {
    case platform::SpeechFailureKind::voice_not_found: return local_label() + " introuvable (désinstallée ?).";
    case platform::SpeechFailureKind::too_large: return local_label() + " : message trop long.";
    case platform::SpeechFailureKind::timed_out: return local_label() + " : délai dépassé.";
    case platform::SpeechFailureKind::list_failed: return context_failure("liste des voix", failure);
    case platform::SpeechFailureKind::unsupported:
    case platform::SpeechFailureKind::synthesis_failed: break;
  }
  return context_failure("synthèse", failure);
}

Gender gender_of(platform::VoiceGender gender) {
  switch (gender) {
    case platform::VoiceGender::female: return Gender::female;
    case platform::VoiceGender::male: return Gender::male;
    case platform::VoiceGender::unknown: break;
  }
  return Gender::unknown;
}

}  // namespace

WindowsEngine::WindowsEngine(std::shared_ptr<platform::SpeechVoices> speech, boost::asio::any_io_executor pool,
                             std::chrono::milliseconds time_limit)
    : speech_(std::move(speech)), pool_(std::move(pool)), time_limit_(time_limit) {}

boost::asio::awaitable<SynthResult> WindowsEngine::synthesize(std::string text, std::string rest, std::uint16_t rate,
                                                              std::int16_t pitch) {
  SoundJob job = [speech = speech_, text = std::move(text), rest = std::move(rest), rate,
                  pitch]() -> std::expected<std::string, std::string> {
    auto wav = speech->synthesize(rest, text, rate, pitch);
    if (!wav) return std::unexpected(synthesis_failure(wav.error()));
    return std::move(*wav);
  };
  auto bytes = co_await run_blocking_synthesis(blocked_, time_limit_, local_label(), pool_, std::move(job));
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  co_return SynthAudio{std::nullopt, std::move(*bytes), "wav"};
}

boost::asio::awaitable<VoicesResult> WindowsEngine::voices(bool) {
  std::function<VoicesResult()> job = [speech = speech_]() -> VoicesResult {
    auto listed = speech->list_voices();
    if (!listed) return std::unexpected(context_failure("liste des voix", listed.error()));
    std::vector<VoiceInfo> voices;
    voices.reserve(listed->size());
    for (const platform::SystemVoice& voice : *listed) {
      voices.push_back(
          VoiceInfo{"windows:" + voice.id, EngineKind::windows, voice.name, voice.lang, gender_of(voice.gender), true});
    }
    return voices;
  };
  std::function<void()> no_abandon;  // a listing past its limit blocks nothing
  std::function<void()> no_late_end;
  auto raced = co_await internal::race_blocking<VoicesResult>(pool_, time_limit_, std::move(job), std::move(no_abandon),
                                                              std::move(no_late_end));
  switch (raced.first) {
    case internal::RaceEnd::output: co_return std::move(*raced.second);
    case internal::RaceEnd::failed: co_return std::unexpected(local_label() + " : liste indisponible.");
    case internal::RaceEnd::limit: break;
  }
  co_return std::unexpected(local_label() + " : délai dépassé.");
}

}  // namespace trovalen::tts
