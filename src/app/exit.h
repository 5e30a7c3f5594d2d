// The end of the process: background work is told to stop, the live task is given a moment to
// finish, every store that buffers changes in memory is written, the game processes started by
// the application are stopped, the same stores are written a second time, and the live-fest
// data last. Nothing here waits without a bound: the windows are gone by then, and a process
// that hangs there could only be killed.
#pragma once

#include "async/cancellation_token.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace trovalen {

struct AppState;
namespace async {
class Runtime;
}

// The outcome of one store save: nothing, or the error written with its chain of causes (the
// message, then each cause, joined by ": ").
using SaveResult = std::expected<void, std::string>;
using SaveHook = std::function<SaveResult()>;

// What the exit sequence saves and stops. Each feature fills its entries in the state builder,
// before the state is shared; an empty entry is skipped. The function objects are kept alive
// until the operation they started has ended, even past a time limit.
struct ExitHooks {
  // Completes once the live task has ended (it holds a handle of the shared token).
  std::function<boost::asio::awaitable<void>()> live_task_ended;
  SaveHook save_stats;            // save_zeza_stats
  SaveHook save_points;           // points_store_save on the points store, forced
  SaveHook save_taps;             // points_store_save on the taps store, forced
  SaveHook save_viewer_profiles;  // save_viewer_profiles, forced
  SaveHook save_overlay_goals;    // serialize_overlay_state_files
  // close_history_zeza: closes the live in progress, if any, at the history clock's time.
  std::function<void()> close_live_in_history;
  SaveHook save_history;  // save_zeza_history
  // Writes the pending gift tallies; logs its own failures.
  std::function<void()> flush_gift_tallies;
  // Takes every per-game server task out of its map, in the map's order, requesting the
  // cancellation of each as it comes out; does not wait for them.
  std::function<void()> stop_server_tasks;
  // shutdown_mods: stops the companions and servers the application started; the number stopped.
  std::function<boost::asio::awaitable<std::size_t>()> shutdown_mods;
  // Writes the live-fest store when it changed; logs its own failure.
  std::function<void()> save_livefest_if_changed;
};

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
// Runs on the calling thread (the UI thread), which must not be one of `runtime`'s threads;
// the two waits run on `runtime`, each bounded by `limits`; an operation still running at its
// limit is logged and left behind.
void run_exit_sequence(const std::shared_ptr<AppState>& state, const async::CancellationToken& token,
                       async::Runtime& runtime, const ExitLimits& limits = {});

}  // namespace trovalen
