#include "tts/chat_consumer.h"

#include "audio/audio_state.h"
#include "tts/tts_settings.h"

namespace trovalen::tts {
namespace {

class ChatSpeechConsumer final : public LiveEventConsumer {
 public:
  ChatSpeechConsumer(std::shared_ptr<const TtsSettings> settings, std::shared_ptr<const audio::AudioState> audio,
                     SubmitSpeech submit)
      : settings_(std::move(settings)), audio_(std::move(audio)), submit_(std::move(submit)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (!event.user || !event.kind.is<ZezaEventKind::Chat>()) return;
    const std::shared_ptr<const CompiledTtsConfig> current = settings_->current();
    if (!current->config.enabled) return;
    std::optional<SpeechRequest> request = chat_speech_request(*current, event, audio_ && audio_->muted());
    if (request) submit_(std::move(*request));
  }

 private:
  std::shared_ptr<const TtsSettings> settings_;
  std::shared_ptr<const audio::AudioState> audio_;
  SubmitSpeech submit_;
};

}  // namespace

std::shared_ptr<LiveEventConsumer> chat_speech_consumer(std::shared_ptr<const TtsSettings> settings,
                                                        std::shared_ptr<const audio::AudioState> audio,
                                                        SubmitSpeech submit) {
  return std::make_shared<ChatSpeechConsumer>(std::move(settings), std::move(audio), std::move(submit));
}

}  // namespace trovalen::tts
