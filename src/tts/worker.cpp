#include "tts/worker.h"

#include "audio/audio_state.h"
#include "audio/sound_duration.h"
#include "base/clock.h"
#include "base/logging.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>

namespace trovalen::tts {
namespace {

constexpr auto worker_log = logging::logger<"trovalen_app::tts">;

std::uint64_t duration_of(const SynthAudio& audio) {
  if (audio.duration_ms) return *audio.duration_ms;
  const auto format = audio.format == "wav" ? audio::SoundFormat::wav : audio::SoundFormat::mp3;
  return audio::sound_duration_ms(audio.bytes, format).value_or(kUnknownDurationMs);
}

// One chat message's task; it holds the worker for as long as it runs.
boost::asio::awaitable<void> run_speech_job(std::shared_ptr<SpeechWorker> worker, SpeechJob job) {
  (void)co_await worker->speak(std::move(job), true);
}

}  // namespace

SpeechWorker::SpeechWorker(SpeechWorkerDeps deps) : deps_(std::move(deps)) {}

std::uint64_t SpeechWorker::now_ms() const { return deps_.clock ? deps_.clock->now_ms() : 0; }

void SpeechWorker::submit(std::string voice, std::string text, std::uint16_t rate, std::int16_t pitch,
                          std::uint8_t volume) {
  if (!deps_.executor) {
    worker_log().warn("TTS : pas de runtime, message ignoré");
    return;
  }
  std::optional<std::uint64_t> id = deps_.audio->reserve_speech_slot();
  if (!id) return;
  SpeechJob job{std::move(voice), std::move(text), *id, rate, pitch, volume};
  boost::asio::co_spawn(*deps_.executor, run_speech_job(shared_from_this(), std::move(job)), boost::asio::detached);
}

boost::asio::awaitable<SpeakOutcome> SpeechWorker::speak(SpeechJob job, bool warn_failure) {
  async::Semaphore::Permit permit = co_await limiter_.acquire();
  if (!deps_.audio->speech_slot_pending(job.item_id)) co_return SpeakOutcome{SpeakOutcome::Kind::dropped, {}};
  auto audio = co_await synthesize_with_fallback(job.voice, job.text, job.rate, job.pitch);
  permit.release();
  if (!audio) {
    deps_.audio->cancel_speech_slot(job.item_id);
    if (warn_failure) warn(fmt::format("Synthèse vocale impossible : {}", audio.error()));
    co_return SpeakOutcome{SpeakOutcome::Kind::failed, std::move(audio.error())};
  }
  audio::SpeechAudio handed;
  handed.duration_ms = duration_of(*audio);
  handed.hint = std::move(audio->format);
  handed.bytes = std::make_shared<const std::string>(std::move(audio->bytes));
  handed.volume = std::min<std::uint8_t>(job.volume, 100);
  deps_.audio->fill_speech_slot(job.item_id, std::move(handed));
  co_return SpeakOutcome{SpeakOutcome::Kind::spoken, {}};
}

boost::asio::awaitable<SynthResult> SpeechWorker::synthesize_with_fallback(std::string voice, std::string text,
                                                                           std::uint16_t rate, std::int16_t pitch) {
  const std::optional<ResolvedVoice> resolved = resolve_voice(voice);
  if (!resolved) co_return std::unexpected(std::string("Voix inconnue."));
  const std::shared_ptr<SpeechEngine> engine = engine_for(deps_.engines, resolved->kind);
  std::string first_error;
  if (!engine) {
    first_error = fmt::format("Voix {} indisponible.", engine_kind_name(resolved->kind));
  } else {
    auto spoken = co_await engine->synthesize(text, resolved->rest, rate, pitch);
    if (spoken) co_return spoken;
    if (resolved->kind == EngineKind::windows) co_return spoken;
    first_error = std::move(spoken.error());
  }

  // A local voice reads in place of the voice that failed, in its language when one has it.
  std::string lang = "fr-FR";
  Gender gender = Gender::unknown;
  if (engine) {
    if (auto info = engine->voice_info(resolved->rest)) {
      lang = info->lang;
      gender = info->gender;
    }
  }
  // The local voices go by the name of the system that gives them ("une voix Linux").
  const std::string_view system = engine_display_name(EngineKind::windows);
  const std::shared_ptr<SpeechEngine> local = deps_.engines.windows;
  if (!local) {
    co_return std::unexpected(fmt::format("{} Aucune voix {} installée pour prendre le relais.", first_error, system));
  }
  auto voices = co_await local->voices(false);
  if (!voices) co_return std::unexpected(fmt::format("{} {}", first_error, voices.error()));
  const std::optional<VoiceInfo> chosen = pick_windows_voice(*voices, lang, gender);
  if (!chosen) {
    co_return std::unexpected(fmt::format("{} Aucune voix {} installée pour prendre le relais.", first_error, system));
  }
  const std::optional<ResolvedVoice> chosen_voice = resolve_voice(chosen->id);
  if (!chosen_voice) co_return std::unexpected(fmt::format("Voix {} invalide.", system));
  auto standing_in = co_await local->synthesize(std::move(text), chosen_voice->rest, rate, pitch);
  if (!standing_in) co_return std::unexpected(fmt::format("{} {}", first_error, standing_in.error()));
  worker_log().warn("TTS : {}", first_error);
  warn(fmt::format("La voix {} ne répond pas : une voix {} lit les messages.", engine_kind_name(resolved->kind),
                   system));
  co_return standing_in;
}

std::size_t SpeechWorker::recent_warning_count_for_testing() {
  std::lock_guard lock(warnings_mutex_);
  return recent_warnings_.size();
}

void SpeechWorker::warn(const std::string& text) {
  worker_log().warn("TTS : {}", text);
  const std::uint64_t now = now_ms();
  {
    std::lock_guard lock(warnings_mutex_);
    // Entries past the quiet minute are dropped as new ones come, so the map stays small.
    std::erase_if(recent_warnings_, [&](const auto& entry) { return entry.second + kWarningRepeatMs <= now; });
    if (const auto found = recent_warnings_.find(text);
        found != recent_warnings_.end() && now < found->second + kWarningRepeatMs) {
      return;
    }
    recent_warnings_.insert_or_assign(text, now);
  }
  if (deps_.warning_sink) deps_.warning_sink(text);
}

}  // namespace trovalen::tts
