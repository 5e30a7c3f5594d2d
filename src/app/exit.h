// The end of the process: background work is told to stop and every store that buffers
// changes in memory is written, twice around the stop of the game processes.
#pragma once

#include "async/cancellation_token.h"

#include <memory>

namespace trovalen {

struct AppState;

// Cancels the shared token, then saves what the state holds. `state` may be null when the
// process stops before start-up finished: nothing is saved then.
void run_exit_sequence(const std::shared_ptr<AppState>& state, const async::CancellationToken& token);

}  // namespace trovalen
