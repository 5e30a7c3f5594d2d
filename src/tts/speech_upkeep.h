// The speech lane's upkeep task: while the lane holds something, every `every` the stale places
// are dropped, a sound whose end never came is given up and the next ready item started; while
// the lane is idle the task sleeps until a place is reserved, so an idle program is not woken.
#pragma once

#include "async/cancellation_token.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace trovalen::audio {
class AudioState;
}

namespace trovalen::tts {

// Waits `duration`; false when the wait was cut short by the exit.
using UpkeepSleep = std::function<boost::asio::awaitable<bool>(std::chrono::milliseconds duration)>;

// Runs until `token` fires (or a sleep is cut short); ends at once when the state is gone.
boost::asio::awaitable<void> speech_upkeep_loop(std::weak_ptr<audio::AudioState> audio, std::chrono::milliseconds every,
                                                UpkeepSleep sleep, async::CancellationToken token);

}  // namespace trovalen::tts
