// The overlay tick: what changes with time alone. Daily goals start again on a new day, game
// clocks run out and finished games start again, word board rounds end, alerts, cards and shows
// take their turns, sounds heard are forgotten once over, and chat lines and feed entries leave
// after their lifetime. A task runs the tick whenever something is due, at least once a second,
// and at once when the overlays change.
#pragma once

#include "async/cancellation_token.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace trovalen {
class DayClock;
struct StartupContext;
}  // namespace trovalen

namespace trovalen::overlay_live {

struct OverlaysState;

// The longest the tick task waits between two ticks while something is due.
inline constexpr std::chrono::milliseconds kMaxTickWait{1000};
// The longest it rests while only a goal counted by day waits for the next local day: the
// monotonic clock stops while the computer sleeps, so a rest until midnight begun before a sleep
// would end late; this bounds the delay after waking.
inline constexpr std::chrono::milliseconds kMaxDayWait{60'000};

// Applies every change due at the overlays clock's now, wakes the pages when something visible
// changed, plays the sounds and runs the effects once every lock is released. Returns the earliest
// time something will be due, none when nothing waits on time. `day_clock` gives today's date for
// the daily goals (none: they are left alone). Correct whenever it is called, early or late.
std::optional<std::uint64_t> tick_overlays(OverlaysState& state, const DayClock* day_clock);

// How long to wait before the next tick: until `due_ms` (nothing when it has passed), at most
// `max_wait`.
[[nodiscard]] std::chrono::milliseconds tick_wait(std::optional<std::uint64_t> due_ms, std::uint64_t now_ms,
                                                  std::chrono::milliseconds max_wait = kMaxTickWait);

// How long to rest when nothing is due: until the next local day begins when a goal bar counts by
// day (at most `max_day_wait`), else nothing: only a change of the overlays wakes the task.
[[nodiscard]] std::optional<std::chrono::milliseconds> rest_wait(const OverlaysState& state, const DayClock* day_clock,
                                                                 std::uint64_t now_ms,
                                                                 std::chrono::milliseconds max_day_wait = kMaxDayWait);

// Ticks, then waits for the due time (or rests, see rest_wait), a change of the overlays or the
// token, and again. Ends with the token.
boost::asio::awaitable<void> overlay_tick_task(std::shared_ptr<OverlaysState> state,
                                               std::shared_ptr<const DayClock> day_clock,
                                               async::CancellationToken token,
                                               std::chrono::milliseconds max_wait = kMaxTickWait,
                                               std::chrono::milliseconds max_day_wait = kMaxDayWait);

// Starts the tick task on the runtime with the shared token (nothing without a runtime).
void start_overlay_tick(StartupContext& ctx, const std::shared_ptr<OverlaysState>& state);

}  // namespace trovalen::overlay_live
