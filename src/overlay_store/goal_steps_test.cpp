#include "overlay_store/goal_steps.h"

#include "overlay_store/settings_feeds.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace trovalen::overlay_store {
namespace {

GoalSettings goal_settings(GoalOnReach on_reach, std::uint64_t target, std::uint64_t step = 1000,
                           std::vector<std::uint64_t> paliers = {}) {
  GoalSettings settings;
  settings.on_reach = on_reach;
  settings.target = target;
  settings.step = step;
  settings.paliers = std::move(paliers);
  settings.celebration = true;
  return settings;
}

GoalViewer goal_viewer(std::string id) { return GoalViewer{.id = id, .nick = "Nick " + id}; }

std::uint64_t tally_count(const GoalState& state, std::string_view id) {
  for (const auto& contributor : state.tally) {
    if (contributor.id == id) return contributor.count;
  }
  return 0;
}

struct GoalAddCase {
  const char* what;
  GoalSettings settings;
  GoalState before;
  std::uint64_t amount;
  // After the amount from viewer "a":
  std::uint64_t current;
  std::uint64_t target;
  std::uint32_t laps;
  std::optional<std::uint32_t> celebrated_lap;  // none: no new celebration
  std::uint64_t celebrated_target;
  std::uint64_t hero_count;     // what the hero was credited with before the tally was emptied
  std::uint64_t carried_count;  // what "a" holds in the tally afterwards
};

TEST(GoalAdd, MovesTheGoalAsItsOverlaySays) {
  const GoalAddCase cases[] = {
      {"stop fills once",
       goal_settings(GoalOnReach::stop, 100),
       {.current = 90, .target = 100},
       30,
       100,
       100,
       1,
       1,
       100,
       10,
       0},
      {"loop keeps the remainder",
       goal_settings(GoalOnReach::loop, 100),
       {.current = 90, .target = 100},
       250,
       40,
       100,
       3,
       3,
       100,
       10,
       40},
      {"increase grows by steps",
       goal_settings(GoalOnReach::increase, 100, 50),
       {.current = 0, .target = 100},
       260,
       260,
       300,
       4,
       4,
       250,
       100,
       10},
      {"paliers climb",
       goal_settings(GoalOnReach::paliers, 100, 1, {100, 300, 600}),
       {.current = 0, .target = 100},
       350,
       350,
       600,
       2,
       2,
       300,
       100,
       50},
      {"paliers: the last step holds at its threshold",
       goal_settings(GoalOnReach::paliers, 100, 1, {100, 300, 600}),
       {.current = 350, .target = 600, .laps = 2},
       350,
       600,
       600,
       3,
       3,
       600,
       250,
       0},
      {"paliers of none: one step at the target",
       goal_settings(GoalOnReach::paliers, 80),
       {.current = 0, .target = 80},
       100,
       80,
       80,
       1,
       1,
       80,
       80,
       0},
      {"paliers not increasing reach both at once",
       goal_settings(GoalOnReach::paliers, 100, 1, {100, 50}),
       {.current = 0, .target = 100},
       100,
       50,
       50,
       2,
       2,
       50,
       100,
       0},
      {"target and step of 0 count as 1",
       goal_settings(GoalOnReach::increase, 0, 0),
       {.current = 0, .target = 1},
       3,
       3,
       4,
       3,
       3,
       3,
       1,
       0},
      {"below the target: the whole amount credited",
       goal_settings(GoalOnReach::loop, 100),
       {.current = 10, .target = 100},
       30,
       40,
       100,
       0,
       std::nullopt,
       0,
       0,
       30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GoalState state = c.before;
    ASSERT_TRUE(goal_add(state, c.settings, c.amount, goal_viewer("a"), 77));
    EXPECT_EQ(state.current, c.current);
    EXPECT_EQ(state.target, c.target);
    EXPECT_EQ(state.laps, c.laps);
    if (!c.celebrated_lap) {
      EXPECT_FALSE(state.celebration);
    } else {
      ASSERT_TRUE(state.celebration);
      EXPECT_EQ(state.celebration->seq, 1u);
      EXPECT_EQ(state.celebration->lap, *c.celebrated_lap);
      EXPECT_EQ(state.celebration->target, c.celebrated_target);
      EXPECT_EQ(state.celebration->at_ms, 77u);
      ASSERT_TRUE(state.celebration->hero);
      EXPECT_EQ(state.celebration->hero->count, c.hero_count);
    }
    EXPECT_EQ(tally_count(state, "a"), c.carried_count);
  }
}

TEST(GoalAdd, ACompleteGoalRefusesAndLapsSaturate) {
  GoalState full{.current = 100, .target = 100, .laps = 1};
  const GoalState before = full;
  EXPECT_FALSE(goal_add(full, goal_settings(GoalOnReach::stop, 100), 5, goal_viewer("a"), 1));
  GoalState climbed{.current = 600, .target = 600, .laps = 3};
  EXPECT_FALSE(goal_add(climbed, goal_settings(GoalOnReach::paliers, 100, 1, {100, 300, 600}), 5, goal_viewer("a"), 1));
  EXPECT_EQ(full, before);

  GoalState many{.current = 0, .target = 1, .laps = std::numeric_limits<std::uint32_t>::max() - 2};
  EXPECT_TRUE(goal_add(many, goal_settings(GoalOnReach::loop, 1), 10, std::nullopt, 1));
  EXPECT_EQ(many.laps, std::numeric_limits<std::uint32_t>::max());
}

TEST(GoalAdd, CelebrationsCountUpAndNeedTheSetting) {
  GoalSettings settings = goal_settings(GoalOnReach::loop, 10);
  GoalState state{.current = 0, .target = 10};
  ASSERT_TRUE(goal_add(state, settings, 4, goal_viewer("a"), 1));
  ASSERT_TRUE(goal_add(state, settings, 4, goal_viewer("b"), 2));
  ASSERT_TRUE(goal_add(state, settings, 4, goal_viewer("b"), 3));
  ASSERT_TRUE(state.celebration);
  EXPECT_EQ(state.celebration->hero->id, "b") << "4 + 2 beats 4";
  ASSERT_TRUE(goal_add(state, settings, 20, goal_viewer("c"), 4));
  EXPECT_EQ(state.celebration->seq, 2u);
  EXPECT_EQ(state.celebration->lap, 3u) << "two laps at once, one celebration for the last";

  settings.celebration = false;
  GoalState quiet{.current = 0, .target = 10};
  ASSERT_TRUE(goal_add(quiet, settings, 25, goal_viewer("a"), 1));
  EXPECT_EQ(quiet.laps, 2u);
  EXPECT_TRUE(quiet.tally.empty());
  EXPECT_FALSE(quiet.celebration);
}

TEST(CreditContributor, AFullTallyTakesANewcomerOnlyWhenItBringsMore) {
  GoalState state;
  for (std::size_t i = 0; i < kMaxGoalTally; ++i) {
    state.tally.push_back(Contributor{.id = fmt::format("v{}", i), .count = i == 3 || i == 7 ? 5u : 9u});
  }
  credit_contributor(state, goal_viewer("new5"), 5);
  EXPECT_EQ(tally_count(state, "new5"), 0u);
  credit_contributor(state, goal_viewer("new6"), 6);
  ASSERT_EQ(state.tally.size(), kMaxGoalTally);
  EXPECT_EQ(tally_count(state, "v3"), 0u) << "the first of the weakest went";
  EXPECT_EQ(tally_count(state, "v7"), 5u);
  EXPECT_EQ(state.tally.back().id, "new6");

  // A known viewer: count added, nick replaced, avatar only when one comes.
  credit_contributor(state, GoalViewer{.id = "v0", .nick = "Neuf", .avatar = "https://a"}, 1);
  credit_contributor(state, GoalViewer{.id = "v0", .nick = "Neuf"}, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(
      state.tally[0],
      (Contributor{
          .id = "v0", .nick = "Neuf", .avatar = "https://a", .count = std::numeric_limits<std::uint64_t>::max()}));
  // No viewer, no amount or no id: nothing.
  const auto before = state.tally;
  credit_contributor(state, std::nullopt, 3);
  credit_contributor(state, goal_viewer("v1"), 0);
  credit_contributor(state, goal_viewer(""), 3);
  EXPECT_EQ(state.tally, before);
}

TEST(TopContributor, IsTheFirstWithTheHighestCount) {
  EXPECT_EQ(top_contributor({}), std::nullopt);
  const std::vector<Contributor> tally = {{.id = "a", .count = 2}, {.id = "b", .count = 7}, {.id = "c", .count = 7}};
  EXPECT_EQ(top_contributor(tally)->id, "b");
}

TEST(TestGoalCelebration, CelebratesTheLastLapAndChangesNothingElse) {
  const GoalSettings settings = goal_settings(GoalOnReach::increase, 100, 50);
  GoalState empty{.current = 3, .target = 100, .fired = 0};
  test_goal_celebration(empty, settings, 9);
  ASSERT_TRUE(empty.celebration);
  EXPECT_EQ(*empty.celebration, (Celebration{.seq = 1,
                                             .lap = 1,
                                             .target = 100,
                                             .hero = Contributor{.id = "test", .nick = "Test Trovalen", .count = 99},
                                             .at_ms = 9}));
  EXPECT_EQ(empty.current, 3u);
  EXPECT_TRUE(empty.tally.empty());

  GoalState small{.current = 0, .target = 20};
  test_goal_celebration(small, goal_settings(GoalOnReach::loop, 20), 1);
  EXPECT_EQ(small.celebration->hero->count, 20u);

  GoalState later{.current = 10, .target = 250, .laps = 3, .tally = {{.id = "x", .nick = "X", .count = 4}}};
  later.celebration = Celebration{.seq = 4};
  test_goal_celebration(later, settings, 2);
  EXPECT_EQ(later.celebration->seq, 5u);
  EXPECT_EQ(later.celebration->lap, 3u);
  EXPECT_EQ(later.celebration->target, 200u);
  EXPECT_EQ(later.celebration->hero->id, "x");
  EXPECT_EQ(later.tally.size(), 1u);
}

}  // namespace
}  // namespace trovalen::overlay_store
