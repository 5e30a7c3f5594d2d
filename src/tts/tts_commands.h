// The speech page's commands: the settings (read, save), the voices of every engine, a test
// sentence in the queue, a voice sample on the preview channel, skipping the message being read,
// the queue's status, the voice packs and their download, and the acceptance of the Supertonic
// terms.
#pragma once

#include <memory>
#include <string_view>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::tts {

class SpeechWorker;
class TtsSettings;
class VoicePackService;

// The sentence a voice sample reads, by the primary language of the voice: French, Spanish,
// German, Italian, Portuguese, Dutch, else English.
[[nodiscard]] std::string_view preview_sentence(std::string_view lang);

struct TtsCommandDeps {
  std::shared_ptr<TtsSettings> settings;
  std::shared_ptr<SpeechWorker> worker;  // with the engines and the audio state
  std::shared_ptr<VoicePackService> packs;
};

// tts_get_config, tts_set_config, tts_voices, tts_test, tts_preview_voice, tts_skip, tts_status,
// tts_packs, tts_voice_download_status, tts_voice_download_start, tts_accept_supertonic_terms.
void register_tts_commands(commands::CommandTable& table, TtsCommandDeps deps);

}  // namespace trovalen::tts
