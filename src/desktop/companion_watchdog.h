// The companion watchdog: some game mods need a companion program running beside the game.
// Once the application has launched a game, or made sure its companion runs, the game is
// watched; every 15 seconds the watchdog restarts the companion of each watched game that runs
// without it, tells the interface (`mod_companion`) and logs it. Three failed restarts in a row
// end the watch of that game. While no game is watched the watchdog sleeps until one is.
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"
#include "base/locked.h"
#include "platform/processes.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace trovalen {
class UiEvents;
}

namespace trovalen::desktop {

// An answer the system may not be able to give.
enum class Presence { Yes, No, Undetermined };

// What the watchdog reads of a game's catalogue entry.
struct CompanionGame {
  std::string game;                          // the game id
  std::string label;                         // display name
  std::optional<std::string> companion_exe;  // the companion's program, relative to the install folder
  bool companion_required = false;
};

// The two watch records that the mods state keeps, each behind its own lock. Lock order: the
// failures, then the watched set (only to remove a game); never the reverse.
struct CompanionWatch {
  Locked<std::set<std::string>> watched_companions;                 // games whose companion is kept alive
  Locked<std::map<std::string, std::uint32_t>> companion_failures;  // consecutive failed automatic restarts
  async::ChangeSignal armed;                                        // told each time a game is armed
};

// Starts watching a game and forgets its failures (the two locks one after the other), then wakes
// a watchdog that had nothing to watch.
void arm_companion_watch(CompanionWatch& watch, const std::string& game);

using ProcessList = std::vector<platform::ProcessInfo>;

// What the watchdog uses of the mods state. Called from a blocking worker.
class CompanionMods {
 public:
  virtual ~CompanionMods() = default;
  virtual CompanionWatch& companion_watch() = 0;
  // The running processes; nothing when they cannot be listed.
  virtual std::optional<ProcessList> process_snapshot() = 0;
  // The catalogue entry of an installed game; nothing for an unknown or uninstalled game.
  virtual std::optional<CompanionGame> find_mod_game(const std::string& game) = 0;
  virtual Presence game_is_running(const CompanionGame& game, const std::optional<ProcessList>& processes) = 0;
  virtual Presence companion_is_running(const CompanionGame& game, const std::optional<ProcessList>& processes) = 0;
  // Starts the companion (not the game): "{label} : compagnon lancé (PID {pid})", or the error text.
  [[nodiscard]] virtual std::expected<std::string, std::string> launch_companion(const std::string& game) = 0;
};

// One restart attempt: the game's label and what launch_companion answered.
struct CompanionOutcome {
  std::string label;
  std::expected<std::string, std::string> result;
};

// One check over the watched games: restarts every required, configured companion whose game
// runs while it does not, and keeps the failure counts. Blocking.
std::vector<CompanionOutcome> companion_check(CompanionMods& mods);

inline constexpr std::chrono::seconds kCompanionCheckPeriod{15};

// The watchdog: while some game is watched, waits `period` (ending at once when `token` is
// cancelled), runs one check on `blocking`, logs and emits each outcome, and again; while none is,
// waits for one to be armed. A check under way runs to its end.
boost::asio::awaitable<void> companion_watchdog_task(
    UiEvents& ui, async::CancellationToken token, std::shared_ptr<CompanionMods> mods,
    boost::asio::any_io_executor blocking, std::chrono::steady_clock::duration period = kCompanionCheckPeriod);

}  // namespace trovalen::desktop
