// Chat read aloud: the speech feature's reaction to the live. Every chat message of a viewer,
// simulated ones included, goes through the speech decision on the settings of that moment; a
// message to read goes to `submit` (the speech worker) at once, in chat order.
#pragma once

#include "startup/live_consumers.h"
#include "tts/text_rules.h"

#include <functional>
#include <memory>

namespace trovalen::audio {
class AudioState;
}

namespace trovalen::tts {

class TtsSettings;

using SubmitSpeech = std::function<void(SpeechRequest)>;

[[nodiscard]] std::shared_ptr<LiveEventConsumer> chat_speech_consumer(std::shared_ptr<const TtsSettings> settings,
                                                                      std::shared_ptr<const audio::AudioState> audio,
                                                                      SubmitSpeech submit);

}  // namespace trovalen::tts
