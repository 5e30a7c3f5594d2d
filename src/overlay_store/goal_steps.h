// How an amount from the live moves a goal: towards its target, then, as its overlay says, the
// goal stops full, starts again, grows or climbs to its next step. The viewers who brought the lap
// in progress are tallied, and the best of them is celebrated when the lap is reached. Every
// operation works on a state the caller holds (under the goals store's lock for a stored one)
// and never fails.
#pragma once

#include "overlay_store/goals.h"

#include <cstdint>
#include <optional>
#include <string>

namespace trovalen::overlay_store {

struct GoalSettings;

inline constexpr std::size_t kMaxGoalTally = 500;

// The viewer an amount came from.
struct GoalViewer {
  std::string id;
  std::string nick;
  std::optional<std::string> avatar;
};

// Adds an amount to the goal; false when the goal, complete, refused it (nothing changed). The
// caller then brings `fired` up to date and marks the store changed.
[[nodiscard]] bool goal_add(GoalState& state, const GoalSettings& settings, std::uint64_t amount,
                            const std::optional<GoalViewer>& viewer, std::uint64_t now_ms);

// Settles a state whose `current` may have reached its target.
void apply_goal_reach(GoalState& state, const GoalSettings& settings);

// Sets a celebration as if the last lap had just been reached; nothing else changes.
void test_goal_celebration(GoalState& state, const GoalSettings& settings, std::uint64_t now_ms);

// The first contributor with the highest count, or none for an empty tally.
[[nodiscard]] std::optional<Contributor> top_contributor(const std::vector<Contributor>& tally);

// Adds an amount to a viewer in the tally; at 500 contributors, a newcomer takes the place of the
// first weakest only when it brings more.
void credit_contributor(GoalState& state, const std::optional<GoalViewer>& viewer, std::uint64_t amount);

}  // namespace trovalen::overlay_store
