// The game start-up hang watch: for a game whose mod loader (MelonLoader) can freeze it at
// start-up, the interface asks the back end to watch the game's processes and windows for two
// minutes (five while the game is frozen) and is told through `game_startup_hang` when a
// visible window of the game stops responding, responds again, or closes while frozen. Each
// watch runs on a thread of its own and only reads the process list and the system's windows.
#pragma once

#include "platform/processes.h"
#include "platform/windows_state.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class UiEvents;
}

namespace trovalen::desktop {

// What the watch reads of a game's catalogue entry.
struct StartupWatchGame {
  std::string game;                             // the game id
  std::string label;                            // display name
  std::vector<std::string> game_process_names;  // executable file names of the game
  std::optional<std::string> tag;               // free text; names the mod loader
};

// What a watch reports.
enum class StartupHangState { Hung, Recovered, Closed };

// "hung", "recovered", "closed": the event's form.
std::string_view startup_hang_state_text(StartupHangState state);
// "Hung", "Recovered", "Closed": the log's form.
std::string_view startup_hang_state_log_name(StartupHangState state);

// The entry `watch_game_startup` accepts for `game`: the first whose id equals it byte for
// byte, with at least one process name and a tag that mentions "melonloader" in any letter
// case; nothing otherwise.
const StartupWatchGame* find_startup_watch_game(std::span<const StartupWatchGame> catalog, std::string_view game);

// The ids of the processes whose executable name, lower-cased, equals one of `names` trimmed
// of white space and lower-cased.
std::vector<std::uint32_t> matching_processes(std::span<const platform::ProcessInfo> processes,
                                              std::span<const std::string> names);

// What a watch reads of the system, and its time.
class StartupWatchSystem {
 public:
  virtual ~StartupWatchSystem() = default;
  // The running processes; empty when they cannot be listed.
  virtual std::vector<platform::ProcessInfo> processes() = 0;
  virtual platform::HungWindowCheck hung_windows(std::span<const std::uint32_t> pids) = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::steady_clock::duration duration) = 0;
};

// The real process list, windows, clock and sleep.
std::shared_ptr<StartupWatchSystem> system_startup_watch();

struct StartupWatchLimits {
  std::chrono::seconds without_hang{120};  // how long a watch lasts while the game responds
  std::chrono::seconds while_hung{300};    // how long it lasts while a hang is being reported
  std::chrono::steady_clock::duration interval = std::chrono::seconds(1);  // between two checks
};

// Runs one watch to its end on the calling thread, handing each state to report to `send`.
// Checks at once, then after each interval: a game never seen ends the watch at the first
// limit without a word; a game that closes ends it (with `Closed` when it was reported hung);
// a hang is reported once and its end once; the watch ends at the first limit while the game
// responds and at the second while it stays hung.
void run_startup_watch(const StartupWatchGame& game, StartupWatchSystem& system,
                       const std::function<void(StartupHangState)>& send, const StartupWatchLimits& limits = {});

// The games watched now; keeps two watches of one game from running together.
class StartupWatches {
 public:
  // Adds the game; false when it is already watched or the watches were closed.
  bool add(const std::string& game);
  void remove(const std::string& game);
  bool contains(const std::string& game) const;

  // Runs `report` (a watch telling the interface) unless the watches were closed; a report and
  // `close` never overlap.
  void report(const std::function<void()>& report);
  // At exit: once this returns, no watch reports again (the interface may then go) and no new
  // watch starts. A running watch still ends at its own limit, silently.
  void close();

 private:
  mutable std::mutex mutex_;
  std::set<std::string> games_;
  std::mutex reporting_;
  bool closed_ = false;  // under reporting_
};

// Starts `body` on a new detached thread named `name`; the system's reason when it cannot.
using ThreadStarter =
    std::function<std::expected<void, std::string>(const std::string& name, std::function<void()> body)>;

// A detached thread with a 2 MiB stack and the given name (cut to what the system keeps).
[[nodiscard]] std::expected<void, std::string> start_watch_thread(const std::string& name, std::function<void()> body);

// How watches are started; tests replace the thread, the system and the limits.
struct StartupWatchRunner {
  ThreadStarter start_thread = start_watch_thread;
  std::shared_ptr<StartupWatchSystem> system;  // null: the real system
  StartupWatchLimits limits;
};

// The command `watch_game_startup`: false when the catalogue has no entry to watch for `game`
// or a watch of it is running; otherwise records the watch, asks for its thread
// ("startup-hang-{game}") and answers true, also when the thread could not start (logged
// "startup watch not started: {reason}", and the game can be watched again). Each reported
// state is logged "{game}: démarrage {Hung|Recovered|Closed}" and pushed as
// `game_startup_hang` {game, label, state}. `ui` must outlive every report: close `watches`
// before it goes.
// `watches` is shared with the watch's thread, which takes its game out when it ends.
bool watch_game_startup(std::span<const StartupWatchGame> catalog, std::string_view game, UiEvents& ui,
                        const std::shared_ptr<StartupWatches>& watches, const StartupWatchRunner& runner = {});

}  // namespace trovalen::desktop
