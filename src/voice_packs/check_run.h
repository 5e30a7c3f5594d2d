// The voice-pack task: check runs that bring the voice folder to the manifest (verify it, fetch
// each missing or damaged file one at a time behind the live gate, retry a failing file twice,
// record the stamp), one after another until one ends well; a failed run shows `error` and the
// next starts after a pause or when the interface asks.
#pragma once

#include "async/cancellation_token.h"
#include "voice_packs/download.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

namespace trovalen::voice_packs {

struct RunResult {
  enum class Kind { finished, cancelled, failed };
  Kind kind = Kind::finished;
  std::string error;  // the French text of a failure
  friend bool operator==(const RunResult&, const RunResult&) = default;
};

// One check run.
boost::asio::awaitable<RunResult> run_voice_packs(std::shared_ptr<VoicePackState> state,
                                                  async::CancellationToken token);

// Runs check runs until one finishes or the token is cancelled. A second task of the same state
// ends at once.
boost::asio::awaitable<void> voice_pack_task(std::shared_ptr<VoicePackState> state, async::CancellationToken token);

}  // namespace trovalen::voice_packs
