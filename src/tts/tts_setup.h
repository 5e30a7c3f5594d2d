// The start-up of speech: the engines (the online voice, or a local engine in its place when its
// client cannot be built; the local voices; the offline voice engines over the voice packs), the
// settings from tts.json, the worker over the audio player's speech lane, the events it pushes
// (`tts_status`, `tts_warning`, `tts_voice_download`), the commands, the chat consumer and the
// lane's upkeep (periodic while the lane holds something).
#pragma once

#include "tts/engine.h"
#include "tts/online_voice.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace trovalen {
struct StartupContext;
namespace audio {
class AudioState;
}
namespace platform {
class SpeechVoices;
}
}  // namespace trovalen

namespace trovalen::tts {

class SpeechWorker;
class TtsSettings;
class VoicePackService;

struct TtsModule {
  std::shared_ptr<TtsSettings> settings;
  std::shared_ptr<SpeechWorker> worker;
  std::shared_ptr<VoicePackService> packs;
};

// The test override of where the online voice goes and which local voices speak (TtsSetupOptions).
inline constexpr std::string_view kSpeechService = "speech";

struct TtsSetupOptions {
  OnlineVoiceOptions online;                             // the shipped service unless a test points it elsewhere
  std::shared_ptr<platform::SpeechVoices> local_voices;  // none: this system's voices
  std::chrono::milliseconds local_time_limit{15'000};    // one local synthesis
  std::chrono::milliseconds upkeep_every{250};           // the speech lane's upkeep, while it holds something
  // The offline voices, from their own module: the voice packs' service, their engines (appended
  // after the local voices, in order) and the flag of the accepted Supertonic terms that those
  // engines read. Without a service, the stand-ins of voice_packs.h take their place.
  std::shared_ptr<VoicePackService> voice_packs;
  std::vector<std::shared_ptr<SpeechEngine>> offline_engines;
  std::shared_ptr<std::atomic<bool>> terms;
};

[[nodiscard]] std::shared_ptr<TtsModule> setup_tts(StartupContext& ctx, std::shared_ptr<audio::AudioState> audio,
                                                   TtsSetupOptions options = {});

}  // namespace trovalen::tts
