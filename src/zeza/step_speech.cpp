// Chat read aloud: the first reaction to a chat message, simulated ones included.
#include "zeza/live_steps.h"

namespace trovalen::zeza {
namespace {

class SpeechStep final : public LiveEventConsumer {
 public:
  explicit SpeechStep(std::shared_ptr<SpeechService> speech) : speech_(std::move(speech)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (event.user && event.kind.is<ZezaEventKind::Chat>()) speak_chat(*speech_, event);
  }

 private:
  std::shared_ptr<SpeechService> speech_;
};

}  // namespace

void add_speech_step(LiveConsumers& live, std::shared_ptr<SpeechService> speech) {
  if (!speech) return;
  live.add(live_position::speech, std::make_shared<SpeechStep>(std::move(speech)), SimulatedEvents::reach);
}

}  // namespace trovalen::zeza
