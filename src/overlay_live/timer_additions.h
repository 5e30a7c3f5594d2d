// Time added to a timer overlay: by the live's gifts, follows, shares, subscriptions and likes,
// by scene rules acting on the overlay ("timer_add", "timer_reset") and by the streamer's
// controls (adjust by a signed amount, end now). Every addition goes through one arithmetic:
// a finished timer starts again, the cap bounds what is left, and the addition is recorded for
// the page. Pure functions over one timer's state; finding the overlay, the lock, storing the
// state and publishing are the caller's.
#pragma once

#include "live_records/rule_match.h"
#include "overlay_store/game_state.h"
#include "overlay_store/settings_feeds.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace trovalen::overlay_live {

using overlay_store::GiftRef;
using overlay_store::TimerAddKind;
using overlay_store::TimerSettings;
using overlay_store::TimerState;
using overlay_store::Viewer;

inline constexpr char kTimerNotFoundText[] = "Timer introuvable.";
inline constexpr char kOverlayNotFoundText[] = "Overlay introuvable.";
inline constexpr char kNotATimerText[] = "Cet overlay n'est pas un timer.";
inline constexpr char kTimerNotStartedText[] = "Le timer n'est pas démarré.";
inline constexpr char kTimerCapReachedText[] = "Le plafond du timer est atteint.";
inline constexpr char kTimerRestartedText[] = "Timer relancé";
inline constexpr char kGameRunningText[] = "La partie est déjà en cours.";
inline constexpr char kGameNotRunningText[] = "La partie n'est pas en cours.";
inline constexpr char kUnknownActionText[] = "Action inconnue.";

// Additions a timer keeps for its page, the latest.
inline constexpr std::size_t kMaxTimerAdds = 8;
// The largest single addition.
inline constexpr std::uint64_t kMaxTimerAddMs = 1'000'000'000'000;

// ---- Live events -------------------------------------------------------------------------------

struct TimerGift {
  GiftRef gift;
  std::uint32_t count = 0;           // 0 counts as 1
  std::uint64_t total_diamonds = 0;  // the whole send's value
};
struct TimerFollow {};
struct TimerShare {};
struct TimerSubscribe {};
struct TimerLikes {
  std::uint32_t likes = 0;
};
using TimerEvent = std::variant<TimerGift, TimerFollow, TimerShare, TimerSubscribe, TimerLikes>;

// Appends one addition (its `seq` the next of the timer), keeping the 8 latest.
void record_timer_add(TimerState& state, std::int64_t ms, TimerAddKind what, std::optional<Viewer> viewer,
                      std::optional<GiftRef> gift, std::uint32_t count);

// Adds up to `ms` (more than 0) to a running, paused or finished timer: a finished one starts
// again from nothing, running with `ended` cleared; the cap bounds what is left. Answers what
// was added, none when the cap left no room (the state unchanged). Records nothing.
[[nodiscard]] std::optional<std::uint64_t> add_timer_time(TimerState& state, std::uint32_t cap_s, std::uint64_t ms,
                                                          std::uint64_t now_ms);

// What a live event adds to the timer by its settings. True when time was added and recorded;
// otherwise the state is unchanged but for the likes not yet worth a step, which every likes
// event counts. An idle timer, or a running one whose end was asked, takes nothing.
bool timer_add(TimerState& state, const TimerSettings& settings, const std::optional<Viewer>& viewer,
               const TimerEvent& event, std::uint64_t now_ms);

// ---- Controls ----------------------------------------------------------------------------------

enum class GameControl : std::uint8_t { start, stop, reset };

// The start, stop and reset controls of a timer. Start from idle or finished is a new game: a
// countdown of `start_s` (at most `cap_s` when there is a cap) and the next round.
[[nodiscard]] std::expected<void, std::string> game_control(TimerState& state, std::uint32_t start_s,
                                                            std::uint32_t cap_s, GameControl control,
                                                            std::uint64_t now_ms);

enum class TimerOperation : std::uint8_t { adjust = 0, end = 1 };

// Adjusts a running or paused timer by `delta_ms` (removing all that is left ends it), or ends
// it now. Each change is recorded as a manual addition of the signed amount applied.
[[nodiscard]] std::expected<void, std::string> timer_adjust(TimerState& state, std::uint32_t cap_s,
                                                            TimerOperation operation, std::int64_t delta_ms,
                                                            std::uint64_t now_ms);

// The streamer's control of a timer (or of its preview copy) and whether the state changed: the
// caller stores it then, marks the games store changed (not for a preview) and, on success,
// bumps the change signal and publishes the game statuses after unlocking.
struct TimerControlResult {
  std::expected<void, std::string> answer;
  bool changed = false;
};
[[nodiscard]] TimerControlResult timer_control(TimerState& state, const TimerSettings& settings,
                                               TimerOperation operation, std::int64_t amount_ms, std::uint64_t now_ms);

// A scene rule's "timer_add" ({"seconds": n, "remove": bool}) or "timer_reset" on a timer. The
// caller found the overlay (answering kTimerNotFoundText, or kOverlayNotFoundText for a removal,
// when there is none, and kNotATimerText for another kind) and gives its state, a fresh idle one
// when it held none. When `changed`, it puts the state back and marks the games store changed;
// when `publish`, it bumps the change signal and publishes the game statuses after unlocking.
struct TimerActionResult {
  std::expected<std::string, std::string> answer;  // the French success text or refusal
  bool changed = false;
  bool publish = false;
};
[[nodiscard]] TimerActionResult run_overlay_timer_action(TimerState& state, const TimerSettings& settings,
                                                         const ActionRef& action, const std::optional<Viewer>& viewer,
                                                         std::uint64_t now_ms);

// Whether a "timer_add" action removes time: its missing overlay is then reported as an overlay.
[[nodiscard]] bool is_timer_removal(const ActionRef& action);

// A French duration: "1 min 30 s", "2 min", or seconds with up to two decimals ("1,5 s").
[[nodiscard]] std::string format_timer_duration(std::uint64_t ms);

}  // namespace trovalen::overlay_live
