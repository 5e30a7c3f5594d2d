#include "overlay_live/timer_additions.h"

#include "base/saturating.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace trovalen::overlay_live {
namespace {

using overlay_store::Countdown;
using overlay_store::GameStatus;

// What is left on the clock: until its end while it runs, else what it kept.
std::uint64_t remaining_ms(const Countdown& clock, std::uint64_t now_ms) {
  if (clock.ends_at_ms) return *clock.ends_at_ms > now_ms ? *clock.ends_at_ms - now_ms : 0;
  return clock.left_ms;
}

// The end asked: the timed step of the games finishes the timer.
void end_timer_now(TimerState& state, std::uint64_t now_ms) {
  state.end_requested = true;
  state.status = GameStatus::running;
  state.clock = {now_ms, 0};
}

void clear_timer(TimerState& state) {
  state.clock = {};
  state.adds.clear();
  state.peak_ms = 0;
  state.added_ms = 0;
  state.likes_carry = 0;
  state.ended = false;
  state.end_requested = false;
  state.paused_by_zeza = false;
  state.status = GameStatus::idle;
}

// Seconds as whole milliseconds (halves away from zero), at most the largest addition; 0 for
// anything not finite or not above 0.
std::uint64_t seconds_to_ms(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  const double ms = std::round(seconds * 1000);
  return ms >= static_cast<double>(kMaxTimerAddMs) ? kMaxTimerAddMs : static_cast<std::uint64_t>(ms);
}

// What a live event is worth: the seconds, the kind recorded, the count recorded and the gift.
struct EventWorth {
  double seconds = 0;
  TimerAddKind what = TimerAddKind::manual;
  std::uint32_t count = 1;
  std::optional<GiftRef> gift;
};

std::optional<EventWorth> event_worth(TimerState& state, const TimerSettings& settings, const TimerEvent& event) {
  struct Visitor {
    TimerState& state;
    const TimerSettings& settings;
    std::optional<EventWorth> operator()(const TimerGift& sent) const {
      const std::uint32_t count = std::max<std::uint32_t>(sent.count, 1);
      double seconds = 0;
      const auto listed = std::ranges::find(settings.gift_times, sent.gift.id, &overlay_store::GiftTime::gift_id);
      if (listed != settings.gift_times.end()) {
        seconds = count * listed->seconds;
      } else if (settings.gift_mode == overlay_store::TimerGiftMode::per_gift) {
        seconds = count * settings.per_gift_s;
      } else {
        seconds = static_cast<double>(sent.total_diamonds) * settings.per_coin_s;
      }
      return EventWorth{seconds, TimerAddKind::gift, count, sent.gift};
    }
    std::optional<EventWorth> operator()(TimerFollow) const {
      return EventWorth{settings.follow_s, TimerAddKind::follow};
    }
    std::optional<EventWorth> operator()(TimerShare) const { return EventWorth{settings.share_s, TimerAddKind::share}; }
    std::optional<EventWorth> operator()(TimerSubscribe) const {
      return EventWorth{settings.sub_s, TimerAddKind::subscribe};
    }
    std::optional<EventWorth> operator()(const TimerLikes& likes) const {
      if (!(settings.likes_s > 0)) return std::nullopt;
      const std::uint64_t every = settings.likes_every < 2 ? 1 : settings.likes_every;
      const std::uint64_t total = add_saturating(likes.likes, state.likes_carry);
      const std::uint64_t steps = total / every;
      state.likes_carry = total % every;
      if (steps == 0) return std::nullopt;
      const std::uint64_t counted = std::min<std::uint64_t>(steps * every, std::numeric_limits<std::uint32_t>::max());
      return EventWorth{settings.likes_s * static_cast<double>(steps), TimerAddKind::likes,
                        static_cast<std::uint32_t>(counted)};
    }
  };
  return std::visit(Visitor{state, settings}, event);
}

// The "timer_add" amount: `seconds` when it is a number from 0.01 to 1,000,000,000, else 0.
std::uint64_t requested_amount_ms(const ActionRef& action) {
  const auto* params = action.params.if_object();
  const auto* seconds = params ? params->if_contains("seconds") : nullptr;
  if (!seconds || !seconds->is_number()) return 0;
  const double value = seconds->to_number<double>();
  if (!std::isfinite(value) || value < 0.01 || value > 1e9) return 0;
  return static_cast<std::uint64_t>(std::llround(value * 1000));
}

std::string added_text(std::uint64_t ms) { return "Timer : +" + format_timer_duration(ms); }

}  // namespace

void record_timer_add(TimerState& state, std::int64_t ms, TimerAddKind what, std::optional<Viewer> viewer,
                      std::optional<GiftRef> gift, std::uint32_t count) {
  state.next_seq = add_saturating(state.next_seq, 1);
  state.adds.push_back({state.next_seq, ms, what, std::move(viewer), std::move(gift), count});
  if (state.adds.size() > kMaxTimerAdds) {
    state.adds.erase(state.adds.begin(), state.adds.end() - static_cast<std::ptrdiff_t>(kMaxTimerAdds));
  }
}

std::optional<std::uint64_t> add_timer_time(TimerState& state, std::uint32_t cap_s, std::uint64_t ms,
                                            std::uint64_t now_ms) {
  const bool restart = state.status == GameStatus::finished;
  const std::uint64_t remaining = restart ? 0 : remaining_ms(state.clock, now_ms);
  if (cap_s != 0) {
    const std::uint64_t cap_ms = std::uint64_t{cap_s} * 1000;
    if (remaining >= cap_ms) return std::nullopt;
    ms = std::min(ms, cap_ms - remaining);
  }
  if (ms == 0) return std::nullopt;
  if (restart) {
    // A finished timer counts again from nothing; it is no longer ended.
    state.status = GameStatus::running;
    state.ended = false;
    state.end_requested = false;
    state.paused_by_zeza = false;
    state.clock = {};
  }
  if (state.clock.ends_at_ms) {
    state.clock.ends_at_ms = add_saturating(add_saturating(now_ms, remaining), ms);
  } else if (state.status == GameStatus::running) {
    state.clock.ends_at_ms = add_saturating(add_saturating(now_ms, state.clock.left_ms), ms);
  } else {
    state.clock.left_ms = add_saturating(state.clock.left_ms, ms);
  }
  state.added_ms = add_saturating(state.added_ms, ms);
  state.peak_ms = std::max(state.peak_ms, add_saturating(remaining, ms));
  return ms;
}

bool timer_add(TimerState& state, const TimerSettings& settings, const std::optional<Viewer>& viewer,
               const TimerEvent& event, std::uint64_t now_ms) {
  if (state.status == GameStatus::idle) return false;
  if (state.status == GameStatus::running && state.end_requested) return false;
  auto worth = event_worth(state, settings, event);
  if (!worth) return false;
  const std::uint64_t ms = seconds_to_ms(worth->seconds);
  if (ms == 0) return false;
  const auto added = add_timer_time(state, settings.cap_s, ms, now_ms);
  if (!added) return false;
  record_timer_add(state, static_cast<std::int64_t>(*added), worth->what, viewer, std::move(worth->gift), worth->count);
  return true;
}

std::expected<void, std::string> game_control(TimerState& state, std::uint32_t start_s, std::uint32_t cap_s,
                                              GameControl control, std::uint64_t now_ms) {
  state.paused_by_zeza = false;
  switch (control) {
    case GameControl::start: {
      if (state.status == GameStatus::running) return std::unexpected(kGameRunningText);
      if (state.status == GameStatus::paused) {
        state.status = GameStatus::running;
        if (!state.clock.ends_at_ms && state.clock.left_ms != 0) {
          state.clock.ends_at_ms = add_saturating(now_ms, state.clock.left_ms);
        }
        return {};
      }
      const std::uint32_t round =
          state.round == std::numeric_limits<std::uint32_t>::max() ? state.round : state.round + 1;
      clear_timer(state);
      state.round = round;
      state.peak_ms = std::uint64_t{start_s} * 1000;
      std::uint64_t duration_ms = std::uint64_t{start_s} * 1000;
      if (cap_s != 0) duration_ms = std::min(duration_ms, std::uint64_t{cap_s} * 1000);
      state.clock = {add_saturating(now_ms, duration_ms), duration_ms};
      state.status = GameStatus::running;
      return {};
    }
    case GameControl::stop:
      if (state.status != GameStatus::running) return std::unexpected(kGameNotRunningText);
      state.status = GameStatus::paused;
      if (state.clock.ends_at_ms) state.clock.left_ms = std::max<std::uint64_t>(remaining_ms(state.clock, now_ms), 1);
      state.clock.ends_at_ms.reset();
      return {};
    case GameControl::reset: clear_timer(state); return {};
  }
  return {};
}

std::expected<void, std::string> timer_adjust(TimerState& state, std::uint32_t cap_s, TimerOperation operation,
                                              std::int64_t delta_ms, std::uint64_t now_ms) {
  if (state.status != GameStatus::running && state.status != GameStatus::paused) {
    return std::unexpected(kTimerNotStartedText);
  }
  if (operation == TimerOperation::end) {
    end_timer_now(state, now_ms);
    return {};
  }
  if (delta_ms > 0) {
    if (state.end_requested) return std::unexpected(kTimerCapReachedText);
    const auto added = add_timer_time(state, cap_s, static_cast<std::uint64_t>(delta_ms), now_ms);
    if (!added) return std::unexpected(kTimerCapReachedText);
    record_timer_add(state, static_cast<std::int64_t>(*added), TimerAddKind::manual, std::nullopt, std::nullopt, 0);
    return {};
  }
  // The magnitude of a negative amount, the smallest one included.
  const std::uint64_t removed = std::uint64_t{0} - static_cast<std::uint64_t>(delta_ms);
  const std::uint64_t remaining = remaining_ms(state.clock, now_ms);
  const std::uint64_t taken = std::min(removed, remaining);
  if (remaining <= removed) {
    end_timer_now(state, now_ms);
  } else if (state.clock.ends_at_ms) {
    state.clock.ends_at_ms = now_ms + (remaining - removed);
  } else {
    state.clock.left_ms -= removed;
  }
  if (taken != 0) {
    record_timer_add(state, -static_cast<std::int64_t>(taken), TimerAddKind::manual, std::nullopt, std::nullopt, 0);
  }
  return {};
}

TimerControlResult timer_control(TimerState& state, const TimerSettings& settings, TimerOperation operation,
                                 std::int64_t amount_ms, std::uint64_t now_ms) {
  const TimerState before = state;
  auto answer = timer_adjust(state, settings.cap_s, operation, amount_ms, now_ms);
  return {std::move(answer), state != before};
}

bool is_timer_removal(const ActionRef& action) {
  if (action.action_id != "timer_add") return false;
  const auto* params = action.params.if_object();
  const auto* remove = params ? params->if_contains("remove") : nullptr;
  return remove && remove->is_bool() && remove->get_bool();
}

TimerActionResult run_overlay_timer_action(TimerState& state, const TimerSettings& settings, const ActionRef& action,
                                           const std::optional<Viewer>& viewer, std::uint64_t now_ms) {
  if (action.action_id == "timer_reset") {
    (void)game_control(state, settings.start_s, settings.cap_s, GameControl::reset, now_ms);
    (void)game_control(state, settings.start_s, settings.cap_s, GameControl::start, now_ms);
    return {kTimerRestartedText, true, true};
  }
  if (action.action_id != "timer_add") return {std::unexpected(kUnknownActionText)};
  const std::uint64_t amount_ms = requested_amount_ms(action);
  if (is_timer_removal(action)) {
    auto control =
        timer_control(state, settings, TimerOperation::adjust, -static_cast<std::int64_t>(amount_ms), now_ms);
    if (!control.answer) return {std::unexpected(std::move(control.answer.error())), control.changed};
    return {"Timer : \u2212" + format_timer_duration(amount_ms), control.changed, true};
  }
  const bool end_requested = state.end_requested;
  switch (state.status) {
    case GameStatus::idle: return {std::unexpected(kTimerNotStartedText)};
    case GameStatus::running:
      if (end_requested) return {std::unexpected(kTimerNotStartedText)};
      break;
    case GameStatus::paused:
      if (end_requested) return {std::unexpected(kTimerCapReachedText)};
      break;
    case GameStatus::finished: break;
  }
  if (amount_ms == 0) return {added_text(0), false, true};
  const auto added = add_timer_time(state, settings.cap_s, amount_ms, now_ms);
  if (!added) return {std::unexpected(kTimerCapReachedText)};
  record_timer_add(state, static_cast<std::int64_t>(*added), TimerAddKind::manual, viewer, std::nullopt, 1);
  // The amount the cap let through, not the one asked for.
  return {added_text(*added), true, true};
}

std::string format_timer_duration(std::uint64_t ms) {
  if (ms >= 60'000 && ms % 1000 == 0) {
    const std::uint64_t minutes = ms / 60'000;
    const std::uint64_t seconds = (ms / 1000) % 60;
    return seconds == 0 ? fmt::format("{} min", minutes) : fmt::format("{} min {} s", minutes, seconds);
  }
  // Hundredths, rounded half up, written without trailing zeros and with a decimal comma.
  const std::uint64_t hundredths = ms / 10 + (ms % 10 >= 5 ? 1 : 0);
  std::string number = fmt::format("{}.{:02}", hundredths / 100, hundredths % 100);
  while (number.back() == '0') number.pop_back();
  while (number.back() == '.') number.pop_back();
  std::ranges::replace(number, '.', ',');
  return number + " s";
}

}  // namespace trovalen::overlay_live
