// The periodic savers of the stores that keep the live's data in memory. Two run at start-up,
// every 5 seconds while their stores have something to write: the statistics saver (the
// statistics, the lives history and the viewer points) and the visits saver (the taps and the
// viewer profiles); while nothing waits they sleep until a store wakes them. Each pass runs on the pool for
// blocking work; a store's failures are logged once per series ("enregistrement {} impossible :
// ...") and its recovery once ("enregistrement {} rétabli"). Other modules add their stores to
// these savers with `add`, at their place in the pass.
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen {
class Clock;
class DayClock;
}  // namespace trovalen

namespace trovalen::stats {

using SaverResult = std::expected<void, std::string>;

// One store written by a saver.
struct SavedStore {
  int position = 0;                   // the store's place in a pass (saver_position)
  std::string name;                   // its name in the log lines: "des points"
  std::function<void()> check_day;    // run before its save (may be empty): the store's change of day
  std::function<SaverResult()> save;  // its save without force
  // Whether the store has something to write (a change, a write put off or failed, time being
  // counted). A store that tells it wakes its saver (PeriodicSaver::wake) when it gets something
  // while it had nothing. Empty: the store is looked at every period, whatever it holds.
  std::function<bool()> pending;
};

// The places of the stores in the two savers' passes.
namespace saver_position {
// The statistics saver: the statistics' day check, the points, the statistics, the history.
inline constexpr int stats_day = 0;
inline constexpr int points = 10;
inline constexpr int statistics = 20;
inline constexpr int history = 30;
// The visits saver: the taps, then the viewer profiles.
inline constexpr int taps = 10;
inline constexpr int viewer_profiles = 20;
}  // namespace saver_position

// The outcome of one store's save in a pass.
struct SaverOutcome {
  std::string name;
  SaverResult result;
};

// Logs a save's outcome: the first failure of a series as a warning, the first success after it
// at information level; `failing` says whether a failure was already logged and no success seen.
void report_save_result(bool& failing, const SaverResult& result, const std::string& name);

// The longest a saver sleeps while nothing waits to be written: the monotonic clock stops while
// the computer sleeps, so a rest begun before would end late by that time; the day checks come at
// most this long after the day turned.
inline constexpr std::chrono::milliseconds kMaxSaverRest{60'000};

// How long until the local day turns (by `days`' time zone, from `clock`'s now), at most `longest`;
// `longest` without a day clock.
[[nodiscard]] std::chrono::milliseconds until_next_day(const Clock& clock, const DayClock* days,
                                                       std::chrono::milliseconds longest);

// When the next pass is due: one period after the moment the pass that just ran was started, so
// that a tick missed during a long pass is taken at once and the ticks after it are not made up.
[[nodiscard]] std::chrono::steady_clock::time_point next_pass(std::chrono::steady_clock::time_point started,
                                                              std::chrono::steady_clock::duration period);

class PeriodicSaver {
 public:
  // `failure_prefix` starts the warning of a pass that ended abnormally ("stats flush task
  // failed: ").
  explicit PeriodicSaver(std::string failure_prefix) : failure_prefix_(std::move(failure_prefix)) {}

  // Adds a store, after those at its place; may be called while the saver runs.
  void add(SavedStore store);

  // One pass: each store's day check and save in order, every store whatever the others gave.
  [[nodiscard]] std::vector<SaverOutcome> flush() const;

  // The task: a pass at once, then one every `period` while a store has something to write (or
  // cannot tell), each on `blocking`, its outcomes reported. While no store has anything the task
  // sleeps until woken, or at most `longest_rest` (the next change of day, for the day checks;
  // empty: until woken); the pass after a wake comes at once when a period has passed since the
  // last one, else when it has. Ends at the first wait after `token` fires (a pass under way
  // completes).
  boost::asio::awaitable<void> run(boost::asio::any_io_executor blocking, std::chrono::milliseconds period,
                                   async::CancellationToken token,
                                   std::function<std::chrono::milliseconds()> longest_rest = {});

  // A store got something to write while the saver may be sleeping.
  void wake() const { woken_.notify(); }
  // Whether every store tells whether it has something to write, and none has.
  [[nodiscard]] bool idle() const;

  // Reports one pass's outcomes with the failure flags of the stores' names.
  void report(const std::vector<SaverOutcome>& outcomes);

 private:
  const std::string failure_prefix_;
  async::ChangeSignal woken_;
  mutable std::mutex mutex_;
  std::vector<SavedStore> stores_;
  std::vector<std::pair<std::string, bool>> failing_;  // by store name; used by the task only
};

}  // namespace trovalen::stats
