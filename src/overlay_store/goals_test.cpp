#include "overlay_store/goals.h"

#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"
#include "overlay_store/settings_feeds.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr GoalBasis kRunGoal{.target = 500, .daily = false, .today = "2024-05-01"};
constexpr GoalBasis kDailyGoal{.target = 500, .daily = true, .today = "2024-05-01"};

TEST(GoalStateEntry, MakesFreshStatesAndRenewsDailyGoalsOnANewDay) {
  Goals goals;
  GoalState& made = goal_state_entry(goals, "g", GoalBasis{.target = 0});
  EXPECT_EQ(made, (GoalState{.current = 0, .target = 1, .laps = 0, .fired = 0}));
  EXPECT_TRUE(goals.dirty);

  goals.dirty = false;
  goals.goals["g"].current = 7;
  EXPECT_EQ(goal_state_entry(goals, "g", kRunGoal).target, 1u) << "a stored state keeps its target";
  EXPECT_EQ(goal_state_entry(goals, "g", GoalBasis{.target = 9, .today = "2030-01-01"}).current, 7u);
  EXPECT_FALSE(goals.dirty);

  GoalState& daily = goal_state_entry(goals, "d", kDailyGoal);
  EXPECT_EQ(daily.day, "2024-05-01");
  daily.current = 40;
  daily.celebration = Celebration{.seq = 1};
  goals.dirty = false;
  EXPECT_EQ(goal_state_entry(goals, "d", kDailyGoal).current, 40u);
  EXPECT_FALSE(goals.dirty);
  GoalState& next_day = goal_state_entry(goals, "d", GoalBasis{.target = 500, .daily = true, .today = "2024-05-02"});
  EXPECT_EQ(next_day, (GoalState{.target = 500, .day = "2024-05-02", .fired = 0}));
  EXPECT_TRUE(goals.dirty);
}

TEST(GoalsStore, ResetsCopiesAndCountsEachFollowOnce) {
  GoalsStore store("unused", {});
  store.with([](Goals& goals) { goals.goals["g"] = GoalState{.current = 5, .target = 10, .laps = 2}; });
  EXPECT_EQ(store.current_goal_state("g", kRunGoal).laps, 2u);
  store.reset_goal_state("g", kRunGoal);
  EXPECT_EQ(store.current_goal_state("g", kRunGoal), fresh_goal_state(kRunGoal));
  EXPECT_TRUE(store.with([](Goals& goals) { return goals.dirty; }));

  GoalSettings settings;
  settings.target = 300;
  settings.periode = GoalPeriod::jour;
  const GoalBasis basis = goal_basis(settings, "2024-06-01");
  EXPECT_EQ(basis.target, 300u);
  EXPECT_TRUE(basis.daily);

  EXPECT_TRUE(store.count_follow_once("v"));
  EXPECT_FALSE(store.count_follow_once("v"));
  for (std::size_t i = 1; i < kMaxCountedFollowers; ++i) ASSERT_TRUE(store.count_follow_once(fmt::format("f{}", i)));
  EXPECT_TRUE(store.count_follow_once("one more")) << "the 200,001st empties the set first";
  EXPECT_TRUE(store.count_follow_once("v"));
}

TEST(GoalsFile, IsWrittenWithoutEmptyMembersAndReadBack) {
  GoalsFile file;
  file.goals["fresh"] = fresh_goal_state(kRunGoal);
  file.goals["full"] = GoalState{.current = 3,
                                 .target = 10,
                                 .laps = 1,
                                 .day = "2024-05-01",
                                 .tally = {{.id = "u1", .nick = "Lina", .avatar = "https://a", .count = 3},
                                           {.id = "u2", .nick = "Max", .count = 1}},
                                 .celebration = Celebration{.seq = 2, .lap = 1, .target = 10, .at_ms = 99}};
  EXPECT_EQ(write_goals_file(file), R"({
  "goals": {
    "fresh": {
      "current": 0,
      "target": 500,
      "laps": 0,
      "fired": 0
    },
    "full": {
      "current": 3,
      "target": 10,
      "laps": 1,
      "day": "2024-05-01",
      "tally": [
        {
          "id": "u1",
          "nick": "Lina",
          "avatar": "https://a",
          "count": 3
        },
        {
          "id": "u2",
          "nick": "Max",
          "count": 1
        }
      ],
      "celebration": {
        "seq": 2,
        "lap": 1,
        "target": 10,
        "at_ms": 99
      }
    }
  }
})");
  file.zeza_owner = "lina";
  file.zeza_last_ms = 12;
  file.goals["full"].celebration->hero = file.goals["full"].tally[0];
  auto read = parse_goals_file(write_goals_file(file));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, file);
}

TEST(GoalsFile, ReadsOptionalMembersAsNoneAndRefusesBrokenFilesWithThePlace) {
  auto read = parse_goals_file(R"({"goals": {"g": {"current": 1, "target": 2, "laps": 0, "fired": null,
      "day": null, "celebration": null, "x": 1}}, "zeza_owner": null, "autre": []})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->goals.at("g"), (GoalState{.current = 1, .target = 2}));
  EXPECT_EQ(read->goals.at("g").fired, std::nullopt) << "read without fired: none, not 0";

  const std::pair<const char*, const char*> refused[] = {
      {R"({"goals": {"g": {"current": 1, "target": 2}}})", "goals.g.laps : clé manquante at line 1"},
      {R"({"goals": {"g": {"current": 1, "target": 2, "laps": 4294967296}}})", "goals.g.laps"},
      {R"({"goals": {"g": {"current": 1, "target": 2, "laps": 0, "laps": 0}}})", "clé en double"},
      {R"({"goals": {"g": {"current": 1, "target": 2, "laps": 0, "celebration": {"seq": 1, "lap": 1, "target": 1}}}})",
       "at_ms : clé manquante"},
      {R"({"goals": {"g": {"current": 1, "target": 2, "laps": 0, "tally": [{"id": "u", "count": 1}]}}})",
       "tally[0].nick"},
      {R"({"goals": {}}],)", "line 1 column 14"},
  };
  for (const auto& [text, place] : refused) {
    auto broken = parse_goals_file(text);
    ASSERT_FALSE(broken) << text;
    EXPECT_NE(broken.error().find(place), std::string::npos) << broken.error();
  }
}

TEST(GoalsStore, WritesOnlyAfterAChangeAndAByteOrderMarkIsReadOver) {
  TempDir dir;
  const fs::path path = dir.path() / kGoalsFileName;
  auto loaded = load_goals(dir.path());
  ASSERT_TRUE(loaded.store->save_if_changed());
  EXPECT_FALSE(fs::exists(path)) << "nothing changed";
  loaded.store->reset_goal_state("g", kRunGoal);
  ASSERT_TRUE(loaded.store->save_if_changed());
  EXPECT_EQ(read_file(path),
            "{\n  \"goals\": {\n    \"g\": {\n      \"current\": 0,\n      \"target\": 500,\n      "
            "\"laps\": 0,\n      \"fired\": 0\n    }\n  }\n}");

  write_file(path, "\xEF\xBB\xBF{\"goals\": {}, \"zeza_owner\": \"lina\"}");
  auto marked = load_goals(dir.path());
  EXPECT_FALSE(marked.notice);
  EXPECT_EQ(marked.store->with([](Goals& goals) { return goals.zeza_owner; }), "lina");
}

struct GoalsStoreFile {
  using Store = LoadedGoals;
  static fs::path file_name() { return std::string(kGoalsFileName); }
  static std::string sample_text() {
    return R"({"goals": {"g": {"current": 4, "target": 9, "laps": 1}}, "zeza_owner": "échantillon"})";
  }
  static Store load(const fs::path& folder) { return load_goals(folder); }
  static bool holds_defaults(const Store& store) {
    return store.store->with([](Goals& goals) { return goals.goals.empty() && !goals.zeza_owner; });
  }
  static bool holds_sample(const Store& store) {
    return store.store->with([](Goals& goals) {
      return goals.zeza_owner == "échantillon" && goals.goals.size() == 1 && goals.goals.at("g").current == 4;
    });
  }
  static void change_and_save(Store& store) {
    store.store->reset_goal_state("autre", kRunGoal);
    (void)store.store->save_if_changed();
  }
};

}  // namespace
}  // namespace trovalen::overlay_store

TROVALEN_STORE_FILE_CONTRACT(Goals, trovalen::overlay_store::GoalsStoreFile);
