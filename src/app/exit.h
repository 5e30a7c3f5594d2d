// The end of the process: background work is told to stop, the live task is given a moment to
// finish, every store that buffers changes in memory is written, the game processes started by
// the application are stopped, the same stores are written a second time, and the live-fest
// data last. Nothing here waits without a bound: the windows are gone by then, and a process
// that hangs there could only be killed.
#pragma once

#include "async/cancellation_token.h"
#include "startup/exit_entries.h"

#include <chrono>
#include <memory>

namespace trovalen {

struct AppState;
namespace async {
class Runtime;
}

// How long the exit waits for the two operations that may take time.
struct ExitLimits {
  std::chrono::milliseconds live_task{5'000};
  // The mods shutdown gives its game servers 15 s to stop before it kills them.
  std::chrono::milliseconds mods_shutdown{20'000};
};

// The exit: cancels the shared token, then, when `state` exists (it is null when the process
// stops before start-up finished, and then nothing else happens): waits for the live task, a
// first save pass, stops the per-game server tasks, stops the mods' processes, a final save
// pass, and the live-fest data. A failing save is logged as a warning and the sequence goes on.
// Runs on the calling thread (the UI thread), which must not be one of `runtime`'s threads; the
// stores' saves of a pass run side by side, one thread a lane (startup/exit_entries.h), and the
// pass ends when they all have. The two waits run on `runtime`, each bounded by `limits`; an
// operation still running at its limit is logged and left behind.
void run_exit_sequence(const std::shared_ptr<AppState>& state, const async::CancellationToken& token,
                       async::Runtime& runtime, const ExitLimits& limits = {});

}  // namespace trovalen
