// The goal bar's commands while the streamer sets one up: start the goal over, play its
// celebration as if its target had just been reached, and run the scene rules of the links being
// edited as a test.
#pragma once

#include "overlay_live/overlay_effects.h"

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class DayClock;
}
namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::overlay_live {

struct OverlaysState;

inline constexpr char kNotAGoalBarText[] = "Cet overlay n'est pas une barre d'objectif.";
inline constexpr char kNoLinkText[] = "Choisissez d'abord une action.";
// The most links one test runs.
inline constexpr std::size_t kMaxTestedLinks = 3;

// The test runs of the goal bar's links: the first three whose ids may name a rule and a scene,
// in order; kNoLinkText when none may.
[[nodiscard]] std::expected<std::vector<LinkedRun>, std::string> goal_test_runs(std::string_view overlay_id,
                                                                                std::span<const RuleLink> links);

// overlays_goal_reset, overlays_goal_test_celebration and overlays_goal_test_links. Without a day
// clock, days are those of UTC.
void register_goal_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state,
                            std::shared_ptr<const DayClock> day_clock);

}  // namespace trovalen::overlay_live
