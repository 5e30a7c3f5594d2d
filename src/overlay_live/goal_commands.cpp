#include "overlay_live/goal_commands.h"

#include "base/clock.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay_live/effects_runner.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/timer_additions.h"
#include "overlay_store/goal_steps.h"
#include "overlay_store/goals.h"
#include "overlay_store/store.h"

#include <algorithm>

namespace trovalen::overlay_live {
namespace {

using overlay_store::GoalBasis;
using overlay_store::GoalSettings;
using overlay_store::GoalState;
using overlay_store::OverlayInstance;

constexpr char kTestWho[] = "Test";
constexpr char kTestResult[] = "Test des actions";

struct GoalBar {
  OverlayInstance overlay;
  GoalSettings settings;
};

GoalBar find_goal_bar(const OverlaysState& state, const boost::json::object& args) {
  const auto id = commands::arg<std::string>(args, "id");
  auto overlay = state.stores->instances->find(id);
  if (!overlay) throw commands::CommandError(kOverlayNotFoundText);
  const auto* settings = overlay->settings.get_if<GoalSettings>();
  if (!settings) throw commands::CommandError(kNotAGoalBarText);
  GoalSettings copy = *settings;
  return {std::move(*overlay), std::move(copy)};
}

std::string today(const DayClock* day_clock, const OverlaysState& state) {
  return day_clock ? today_key(*day_clock) : date_key(utc_date_of(static_cast<std::int64_t>(state.now_ms())));
}

json::Json reset_goal(OverlaysState& state, const DayClock* day_clock, const boost::json::object& args) {
  const GoalBar bar = find_goal_bar(state, args);
  const std::string day = today(day_clock, state);
  state.stores->state.goals->reset_goal_state(bar.overlay.id, overlay_store::goal_basis(bar.settings, day));
  state.live.with([&](LiveData& live) {
    if (auto preview = live.previews.find(bar.overlay.id); preview != live.previews.end()) preview->second.goal.reset();
  });
  state.changed.notify();
  return nullptr;
}

json::Json test_celebration(OverlaysState& state, const DayClock* day_clock, const boost::json::object& args) {
  const GoalBar bar = find_goal_bar(state, args);
  const std::uint64_t now_ms = state.now_ms();
  const std::string day = today(day_clock, state);
  state.stores->state.goals->with([&](overlay_store::Goals& goals) {
    GoalState& goal = goal_state_entry(goals, bar.overlay.id, overlay_store::goal_basis(bar.settings, day));
    overlay_store::test_goal_celebration(goal, bar.settings, now_ms);
    goals.dirty = true;
  });
  state.live.with([&](LiveData& live) {
    auto preview = live.previews.find(bar.overlay.id);
    if (preview == live.previews.end()) return;
    auto& goal = preview->second.goal;
    if (!goal) goal = GoalState{.target = std::max<std::uint64_t>(bar.settings.target, 1)};
    overlay_store::test_goal_celebration(*goal, bar.settings, now_ms);
  });
  state.changed.notify();
  return nullptr;
}

json::Json test_links(OverlaysState& state, const boost::json::object& args) {
  const GoalBar bar = find_goal_bar(state, args);
  const auto links = commands::arg<std::vector<RuleLink>>(args, "links");
  auto runs = goal_test_runs(bar.overlay.id, links);
  if (!runs) throw commands::CommandError(runs.error());
  const std::size_t count = runs->size();
  run_overlay_effects(state, OverlayEffects{.linked = std::move(*runs)});
  return count;
}

}  // namespace

std::expected<std::vector<LinkedRun>, std::string> goal_test_runs(std::string_view overlay_id,
                                                                  std::span<const RuleLink> links) {
  std::vector<LinkedRun> runs;
  for (const RuleLink& link : links) {
    if (runs.size() == kMaxTestedLinks) break;
    if (!overlay_store::is_link_id(link.rule_id) || !overlay_store::is_link_id(link.scene_id)) continue;
    runs.push_back(LinkedRun{.overlay_id = std::string(overlay_id),
                             .who = kTestWho,
                             .outcome = LinkedOutcome{kTestResult, link},
                             .test = true});
  }
  if (runs.empty()) return std::unexpected(kNoLinkText);
  return runs;
}

void register_goal_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state,
                            std::shared_ptr<const DayClock> day_clock) {
  using Handler = json::Json (*)(OverlaysState&, const DayClock*, const boost::json::object&);
  auto add = [&](std::string name, Handler handler) {
    table.add(std::move(name),
              [state, day_clock, handler](commands::CommandContext&, const boost::json::object& args)
                  -> boost::asio::awaitable<json::Json> { co_return handler(*state, day_clock.get(), args); });
  };
  add("overlays_goal_reset", &reset_goal);
  add("overlays_goal_test_celebration", &test_celebration);
  table.add("overlays_goal_test_links",
            [state](commands::CommandContext&, const boost::json::object& args) -> boost::asio::awaitable<json::Json> {
              co_return test_links(*state, args);
            });
}

}  // namespace trovalen::overlay_live
