#include "overlay_store/goal_steps.h"

#include "base/saturating.h"
#include "overlay_store/settings_feeds.h"

#include <algorithm>
#include <limits>

namespace trovalen::overlay_store {
namespace {

constexpr std::uint32_t kMaxLaps = std::numeric_limits<std::uint32_t>::max();

std::uint64_t at_least_one(std::uint64_t value) { return value == 0 ? 1 : value; }

std::uint32_t add_laps(std::uint32_t laps, std::uint64_t more) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{laps} + more, kMaxLaps));
}

// The steps of a stepped goal: its thresholds, or the target alone when it lists none.
std::size_t step_count(const GoalSettings& settings) { return std::max<std::size_t>(settings.paliers.size(), 1); }

std::uint64_t step_threshold(const GoalSettings& settings, std::size_t step) {
  return at_least_one(step < settings.paliers.size() ? settings.paliers[step] : settings.target);
}

// The amount that completes lap `lap` (counted from 0).
std::uint64_t lap_target(const GoalSettings& settings, std::uint64_t lap) {
  switch (settings.on_reach) {
    case GoalOnReach::increase:
      return add_saturating(at_least_one(settings.target), mul_saturating(lap, at_least_one(settings.step)));
    case GoalOnReach::paliers: return step_threshold(settings, std::min<std::uint64_t>(lap, step_count(settings) - 1));
    case GoalOnReach::stop:
    case GoalOnReach::loop: break;
  }
  return at_least_one(settings.target);
}

std::uint32_t next_celebration_seq(const GoalState& state) {
  return state.celebration ? state.celebration->seq + 1 : 1;
}

}  // namespace

void apply_goal_reach(GoalState& state, const GoalSettings& settings) {
  state.target = at_least_one(state.target);
  if (state.current < state.target) return;
  switch (settings.on_reach) {
    case GoalOnReach::stop:
      state.laps = std::max<std::uint32_t>(state.laps, 1);
      state.current = state.target;
      break;
    case GoalOnReach::loop:
      state.laps = add_laps(state.laps, state.current / state.target);
      state.current %= state.target;
      break;
    case GoalOnReach::increase: {
      const std::uint64_t step = at_least_one(settings.step);
      const std::uint64_t reached = (state.current - state.target) / step + 1;
      state.laps = add_laps(state.laps, reached);
      state.target = add_saturating(state.target, mul_saturating(reached, step));
      break;
    }
    case GoalOnReach::paliers: {
      const std::size_t steps = step_count(settings);
      for (std::size_t i = state.laps; i < steps && state.current >= step_threshold(settings, i); ++i) {
        state.laps = static_cast<std::uint32_t>(i + 1);
      }
      if (state.laps < steps) {
        state.target = step_threshold(settings, state.laps);
      } else {
        state.target = step_threshold(settings, steps - 1);
        state.current = std::min(state.current, state.target);
      }
      break;
    }
  }
}

bool goal_add(GoalState& state, const GoalSettings& settings, std::uint64_t amount,
              const std::optional<GoalViewer>& viewer, std::uint64_t now_ms) {
  if (settings.on_reach == GoalOnReach::stop && state.current >= state.target) return false;
  if (settings.on_reach == GoalOnReach::paliers && state.laps >= step_count(settings)) return false;
  const std::uint32_t laps_before = state.laps;
  const std::uint64_t needed = state.current < state.target ? state.target - state.current : 0;

  state.current = add_saturating(state.current, amount);
  apply_goal_reach(state, settings);
  if (!settings.celebration) return true;
  if (state.laps == laps_before) {
    credit_contributor(state, viewer, amount);
    return true;
  }

  credit_contributor(state, viewer, std::min(amount, needed));
  const std::uint64_t lap = state.laps - 1;
  state.celebration = Celebration{.seq = next_celebration_seq(state),
                                  .lap = state.laps,
                                  .target = lap_target(settings, lap),
                                  .hero = top_contributor(state.tally),
                                  .at_ms = now_ms};
  state.tally.clear();

  // What the amount brought beyond the lap it completed goes to the new lap, as far as the new
  // lap holds it.
  const std::uint64_t rest = amount > needed ? amount - needed : 0;
  const auto above = [&](std::uint64_t floor) { return state.current > floor ? state.current - floor : 0; };
  std::uint64_t carried = 0;
  switch (settings.on_reach) {
    case GoalOnReach::loop: carried = std::min(rest, state.current); break;
    case GoalOnReach::increase: carried = std::min(rest, above(lap_target(settings, lap))); break;
    case GoalOnReach::paliers:
      if (state.laps < step_count(settings)) carried = std::min(rest, above(step_threshold(settings, lap)));
      break;
    case GoalOnReach::stop: break;
  }
  credit_contributor(state, viewer, carried);
  return true;
}

void test_goal_celebration(GoalState& state, const GoalSettings& settings, std::uint64_t now_ms) {
  const std::uint64_t lap = state.laps == 0 ? 0 : state.laps - 1;
  const std::uint64_t target = lap_target(settings, lap);
  std::optional<Contributor> hero = top_contributor(state.tally);
  if (!hero) hero = Contributor{.id = "test", .nick = "Test Trovalen", .count = std::min<std::uint64_t>(target, 99)};
  state.celebration = Celebration{.seq = next_celebration_seq(state),
                                  .lap = std::max<std::uint32_t>(state.laps, 1),
                                  .target = target,
                                  .hero = std::move(hero),
                                  .at_ms = now_ms};
}

std::optional<Contributor> top_contributor(const std::vector<Contributor>& tally) {
  const Contributor* top = nullptr;
  for (const auto& contributor : tally) {
    if (top == nullptr || contributor.count > top->count) top = &contributor;
  }
  if (top == nullptr) return std::nullopt;
  return *top;
}

void credit_contributor(GoalState& state, const std::optional<GoalViewer>& viewer, std::uint64_t amount) {
  if (!viewer || amount == 0 || viewer->id.empty()) return;
  auto& tally = state.tally;
  auto known = std::find_if(tally.begin(), tally.end(), [&](const Contributor& c) { return c.id == viewer->id; });
  if (known != tally.end()) {
    known->count = add_saturating(known->count, amount);
    known->nick = viewer->nick;
    if (viewer->avatar) known->avatar = viewer->avatar;
    return;
  }
  if (tally.size() >= kMaxGoalTally) {
    auto weakest = std::min_element(tally.begin(), tally.end(),
                                    [](const Contributor& a, const Contributor& b) { return a.count < b.count; });
    if (weakest->count >= amount) return;
    tally.erase(weakest);
  }
  tally.push_back(Contributor{.id = viewer->id, .nick = viewer->nick, .avatar = viewer->avatar, .count = amount});
}

}  // namespace trovalen::overlay_store
