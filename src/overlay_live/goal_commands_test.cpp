#include "overlay_live/goal_commands.h"

#include "overlay_live/commands_fixture_for_test.h"
#include "overlay_store/goals.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

using overlay_store::GoalPeriod;
using overlay_store::GoalSettings;
using overlay_store::GoalState;
using overlay_store::OverlayKind;
using overlay_store::OverlaySettings;

TEST(GoalTestRuns, TheFirstThreeUsableLinksRunAsTests) {
  const std::string long_id(65, 'a');
  struct Case {
    const char* what;
    std::vector<RuleLink> links;
    std::expected<std::vector<std::string>, std::string> rules;  // the rules run, in order
  };
  const Case cases[] = {
      {"five links run three",
       {{"r1", "s"}, {"r2", "s"}, {"r3", "s"}, {"r4", "s"}, {"r5", "s"}},
       std::vector<std::string>{"r1", "r2", "r3"}},
      {"unusable ids are skipped",
       {{"r1", "une scène"}, {"r-2", "s_2"}, {"r3", long_id}, {"", "s"}},
       std::vector<std::string>{"r-2"}},
      {"a lone unusable link", {{"r1", "a b"}}, std::unexpected("Choisissez d'abord une action.")},
      {"no link at all", {}, std::unexpected("Choisissez d'abord une action.")},
  };
  for (const auto& c : cases) {
    auto runs = goal_test_runs("goal1", c.links);
    ASSERT_EQ(runs.has_value(), c.rules.has_value()) << c.what;
    if (!runs) {
      EXPECT_EQ(runs.error(), c.rules.error()) << c.what;
      continue;
    }
    std::vector<std::string> rules;
    for (const auto& run : *runs) rules.push_back(run.outcome->link->rule_id);
    EXPECT_EQ(rules, *c.rules) << c.what;
  }
  const auto runs = goal_test_runs("goal1", std::vector<RuleLink>{{"r1", "s1"}}).value();
  EXPECT_EQ(runs.front(), (LinkedRun{.overlay_id = "goal1",
                                     .who = "Test",
                                     .outcome = LinkedOutcome{"Test des actions", RuleLink{"r1", "s1"}},
                                     .test = true}));
}

class GoalCommands : public LiveCommandsTest {
 protected:
  std::string add_goal(GoalPeriod period, std::uint64_t target) {
    return add_overlay(OverlayKind::goal_bar, [&](OverlaySettings& settings) {
      settings.get_if<GoalSettings>()->periode = period;
      settings.get_if<GoalSettings>()->target = target;
    });
  }
  commands::CommandResult goal_call(std::string_view name, std::string_view id, boost::json::object more = {}) {
    more["id"] = id;
    return run(name, std::move(more));
  }
  std::optional<GoalState> stored_goal(const std::string& id) const {
    return stores->state.goals->with([&](overlay_store::Goals& goals) -> std::optional<GoalState> {
      const auto found = goals.goals.find(id);
      if (found == goals.goals.end()) return std::nullopt;
      return found->second;
    });
  }
  void set_goal(const std::string& id, GoalState goal) {
    stores->state.goals->with([&](overlay_store::Goals& goals) { goals.goals[id] = std::move(goal); });
  }
  void open_preview(const std::string& id, std::optional<GoalState> goal) {
    state->live.with([&](LiveData& live) { live.previews[id].goal = std::move(goal); });
  }
};

TEST_F(GoalCommands, EveryCommandChecksTheOverlayFirst) {
  const std::string jar = add_overlay(OverlayKind::jar);
  set_goal(jar, GoalState{.current = 5});
  for (const char* name : {"overlays_goal_reset", "overlays_goal_test_celebration", "overlays_goal_test_links"}) {
    const boost::json::object links{{"links", boost::json::array{}}};
    auto absent = goal_call(name, "absent", links);
    ASSERT_FALSE(absent) << name;
    EXPECT_EQ(absent.error(), "Overlay introuvable.") << name;
    auto not_a_goal = goal_call(name, jar, links);
    ASSERT_FALSE(not_a_goal) << name;
    EXPECT_EQ(not_a_goal.error(), "Cet overlay n'est pas une barre d'objectif.") << name;
  }
  EXPECT_EQ(stored_goal(jar), GoalState{.current = 5});
}

TEST_F(GoalCommands, AResetStartsOverWithTodayForADailyGoalAndDropsThePreviewCopy) {
  const std::string daily = add_goal(GoalPeriod::jour, 0);
  const std::string per_live = add_goal(GoalPeriod::zeza, 300);
  set_goal(daily, GoalState{.current = 40, .target = 50, .laps = 2, .day = "2020-01-01"});
  set_goal(per_live, GoalState{.current = 40, .target = 300});
  open_preview(daily, GoalState{.current = 9});

  ASSERT_TRUE(goal_call("overlays_goal_reset", daily));
  ASSERT_TRUE(goal_call("overlays_goal_reset", per_live));
  EXPECT_EQ(stored_goal(daily), (GoalState{.target = 1, .day = "2023-11-14", .fired = 0}));
  EXPECT_EQ(stored_goal(per_live), (GoalState{.target = 300, .fired = 0}));
  ASSERT_TRUE(preview_of(daily));
  EXPECT_FALSE(preview_of(daily)->goal);
}

TEST_F(GoalCommands, ATestCelebrationCreatesTheGoalAndCelebratesThePreviewOnlyWhenOneRuns) {
  const std::string goal = add_goal(GoalPeriod::zeza, 0);
  const std::string previewed = add_goal(GoalPeriod::zeza, 0);
  open_preview(previewed, std::nullopt);

  ASSERT_TRUE(goal_call("overlays_goal_test_celebration", goal));
  ASSERT_TRUE(goal_call("overlays_goal_test_celebration", previewed));
  const auto celebrated = stored_goal(goal);
  ASSERT_TRUE(celebrated && celebrated->celebration);
  EXPECT_EQ(celebrated->celebration->at_ms, clock->now_ms());
  EXPECT_FALSE(preview_of(goal)) << "no preview is opened for a goal without one";
  const auto preview = preview_of(previewed).value().goal;
  ASSERT_TRUE(preview && preview->celebration);
  EXPECT_EQ(preview->target, 1u);
  EXPECT_EQ(preview->current, 0u);
}

TEST_F(GoalCommands, LinkTestsAnswerHowManyRanWithNoRunnerInstalled) {
  const std::string goal = add_goal(GoalPeriod::zeza, 100);
  boost::json::array links;
  for (const char* rule : {"r1", "r2", "r3", "r4", "r5"}) links.push_back({{"rule_id", rule}, {"scene_id", "s1"}});
  auto answer = goal_call("overlays_goal_test_links", goal, {{"links", links}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, 3);
  auto refused = goal_call("overlays_goal_test_links", goal,
                           {{"links", boost::json::array{{{"rule_id", "r1"}, {"scene_id", "a b"}}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Choisissez d'abord une action.");
}

}  // namespace
}  // namespace trovalen::overlay_live
