#include "tts/speech_upkeep.h"

#include "async/change_channel.h"
#include "audio/audio_state.h"

#include <optional>

namespace trovalen::tts {

boost::asio::awaitable<void> speech_upkeep_loop(std::weak_ptr<audio::AudioState> audio, std::chrono::milliseconds every,
                                                UpkeepSleep sleep, async::CancellationToken token) {
  std::optional<async::ChangeSignal::Subscriber> reserved;
  if (auto state = audio.lock()) reserved.emplace(state->speech_reserved().subscribe());
  if (!reserved) co_return;
  for (;;) {
    bool idle = false;
    {
      auto state = audio.lock();
      if (!state) co_return;
      idle = state->speech_idle();
    }
    if (idle) {
      // Subscribed before the look at the lane: a place reserved since then wakes this wait.
      std::optional<bool> woken = co_await async::run_until_cancelled(token, reserved->changed());
      if (!woken || !*woken) co_return;
      continue;
    }
    if (!co_await sleep(every)) co_return;
    auto state = audio.lock();
    if (!state) co_return;
    state->speech_upkeep();
  }
}

}  // namespace trovalen::tts
