#include "overlay_live/gift_scoring.h"

#include "base/clock.h"
#include "gifts/catalogue.h"
#include "overlay_store/overlay_store_setup.h"
#include "presets/records.h"
#include "presets/scene_store.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

using overlay_store::BattleMode;
using overlay_store::BattlePoints;
using overlay_store::BattleSettings;
using overlay_store::BattleState;
using overlay_store::GameStatus;
using overlay_store::WinAction;
using overlay_store::WinGift;
using overlay_store::WinSettings;
using overlay_store::WinSide;

constexpr std::uint64_t kScoringNowMs = 1'700'000'000'000;

ActionRef scoring_action(std::string game, std::string action, std::string_view params = "{}") {
  return {std::move(game), std::move(action), boost::json::parse(params)};
}

WinSettings scoring_win(std::string param = "n") {
  WinSettings settings;
  settings.plus_action = WinAction{"minecraft", "win_plus", param};
  settings.minus_action = WinAction{"minecraft", "win_minus", param};
  return settings;
}

TEST(WinGiftPoints, TheParameterGivesTheQuantityRoundedAndBounded) {
  struct Case {
    std::string_view params;
    std::uint64_t points;
  };
  const Case cases[] = {{R"({"n":2.6})", 3},
                        {R"({"n":2.5})", 3},
                        {R"({"n":0.4})", 1},
                        {R"({"n":"5"})", 1},
                        {R"({"n":5000000})", 1'000'000},
                        {R"({"other":7})", 1},
                        {R"([7])", 1},
                        {R"({"n":-3})", 1}};
  for (const Case& c : cases) {
    const WinGiftPoints points =
        win_gift_points(scoring_win(), {{10, "Rose", {scoring_action("minecraft", "win_plus", c.params)}}});
    EXPECT_EQ(points.plus, (std::map<std::uint64_t, std::uint64_t>{{10, c.points}})) << c.params;
    EXPECT_TRUE(points.minus.empty());
  }
  // Without a parameter name every rule counts one.
  EXPECT_EQ(win_gift_points(scoring_win(""), {{10, "", {scoring_action("minecraft", "win_plus", R"({"n":9})")}}}).plus,
            (std::map<std::uint64_t, std::uint64_t>{{10, 1}}));
}

TEST(WinGiftPoints, RulesAddUpWithinTheBoundAndHandEnteredGiftsReplaceThem) {
  WinSettings settings = scoring_win();
  settings.manual = {WinGift{11, WinSide::plus, 2}, WinGift{12, WinSide::moins, 4}};
  settings.hidden = {13};
  const std::vector<SceneGiftRule> rules = {
      {10, "", {scoring_action("minecraft", "win_plus", R"({"n":600000})")}},
      {10, "", {scoring_action("minecraft", "win_plus", R"({"n":600000})"), scoring_action("other", "win_plus")}},
      {11, "", {scoring_action("minecraft", "win_plus", R"({"n":50})")}},
      {13, "", {scoring_action("minecraft", "win_minus", R"({"n":5})")}},
      {14, "", {scoring_action("minecraft", "win_other", R"({"n":5})")}},
  };
  const WinGiftPoints points = win_gift_points(settings, rules);
  EXPECT_EQ(points.plus, (std::map<std::uint64_t, std::uint64_t>{{10, 1'000'000}, {11, 2}}));
  EXPECT_EQ(points.minus, (std::map<std::uint64_t, std::uint64_t>{{12, 4}, {13, 5}})) << "hidden gifts still count";

  settings.plus_action.reset();
  EXPECT_EQ(win_gift_points(settings, rules).plus, (std::map<std::uint64_t, std::uint64_t>{{11, 2}}))
      << "a side with no action keeps its hand-entered gifts only";
}

TEST(WinCounterAdd, TheValueStaysWithinOneBillionEitherWay) {
  struct Case {
    std::int64_t before;
    std::uint64_t plus;
    std::uint64_t minus;
    std::uint32_t count;
    std::int64_t after;
  };
  const Case cases[] = {
      {999'999'990, 100, 0, 1, 1'000'000'000},
      {0, 3, 1, 4, 8},
      {-999'999'990, 0, 100, 1, -1'000'000'000},
      {0, 0, 1'000'000, 4'000'000'000u, -1'000'000'000},
      {0, ~std::uint64_t{0}, 0, 4'000'000'000u, 1'000'000'000},
      {5, 2, 2, 0, 5},
  };
  for (const Case& c : cases) {
    WinCounter counter{c.before, 7, std::nullopt};
    win_counter_add(counter, 42, c.plus, c.minus, c.count);
    EXPECT_EQ(counter, (WinCounter{c.after, 8, 42}))
        << c.before << " + (" << c.plus << " - " << c.minus << ") x " << c.count;
  }
}

BattleState scoring_running_battle(std::optional<std::uint64_t> ends_at_ms = std::nullopt) {
  BattleState battle;
  battle.status = GameStatus::running;
  if (ends_at_ms) battle.clock = {*ends_at_ms, 0};
  return battle;
}

ZezaEventKind::Gift gift_of(std::uint64_t gift_id, std::uint32_t count, std::uint32_t diamonds) {
  return {.gift_id = gift_id, .count = count, .diamonds = diamonds};
}

TEST(BattleGift, TheTeamGiftScoresForItsSideOnly) {
  struct Case {
    std::string_view what;
    BattleState battle;
    BattlePoints points;
    std::uint64_t gift_id;
    std::uint32_t count;
    std::uint32_t diamonds;
    std::array<std::uint64_t, 2> scores;
  };
  const overlay_store::BattleSettings defaults;
  const std::uint64_t red = *defaults.teams[0].gift_id;
  const std::uint64_t blue = *defaults.teams[1].gift_id;
  const Case cases[] = {
      {"coins for red", scoring_running_battle(), BattlePoints::coins, red, 3, 5, {15, 0}},
      {"coins for blue", scoring_running_battle(), BattlePoints::coins, blue, 1, 5, {0, 5}},
      {"gifts counted", scoring_running_battle(), BattlePoints::gifts, blue, 4, 0, {0, 4}},
      {"a count of 0 is one gift", scoring_running_battle(), BattlePoints::gifts, red, 0, 9, {1, 0}},
      {"no team's gift", scoring_running_battle(), BattlePoints::coins, 1, 1, 5, {0, 0}},
      {"a free gift by coins", scoring_running_battle(), BattlePoints::coins, red, 3, 0, {0, 0}},
      {"idle battle", BattleState{}, BattlePoints::coins, red, 1, 5, {0, 0}},
      {"before the clock's end", scoring_running_battle(kScoringNowMs + 1), BattlePoints::coins, red, 1, 5, {5, 0}},
      {"at the clock's end", scoring_running_battle(kScoringNowMs), BattlePoints::coins, red, 1, 5, {0, 0}},
  };
  for (const Case& c : cases) {
    BattleSettings settings;
    settings.points = c.points;
    settings.goal = 1'000'000;
    BattleState battle = c.battle;
    const BattleGiftResult result =
        battle_gift(battle, settings, {"v1", "Alice", {}}, gift_of(c.gift_id, c.count, c.diamonds), kScoringNowMs);
    EXPECT_EQ(battle.scores.teams, c.scores) << c.what;
    EXPECT_EQ(result.changed, c.scores != (std::array<std::uint64_t, 2>{})) << c.what;
    EXPECT_FALSE(result.outcome) << c.what;
  }
}

TEST(BattleGift, AGoalBattleEndsWhenASideReachesTheGoal) {
  BattleSettings settings;
  settings.mode = BattleMode::goal;
  settings.goal = 100;
  const std::uint64_t blue = *settings.teams[1].gift_id;
  BattleState battle = scoring_running_battle();
  EXPECT_FALSE(battle_gift(battle, settings, {"v1", "Alice", {}}, gift_of(blue, 1, 99), kScoringNowMs).outcome);
  const BattleGiftResult result = battle_gift(battle, settings, {"v2", "Bob", {}}, gift_of(blue, 1, 1), kScoringNowMs);
  ASSERT_TRUE(result.outcome);
  EXPECT_EQ(result.outcome->text, "Équipe Bleu gagne (0 – 100)");
  EXPECT_EQ(result.outcome->viewer.value().nick, "Alice") << "the side's top contributor";
  EXPECT_EQ(battle.status, GameStatus::finished);
  EXPECT_EQ(battle.winner, overlay_store::BattleWinner::won_by(1));
  EXPECT_FALSE(battle_gift(battle, settings, {"v2", "Bob", {}}, gift_of(blue, 1, 1), kScoringNowMs).changed)
      << "a finished battle takes no more gifts";

  settings.mode = BattleMode::timer;
  battle = scoring_running_battle(kScoringNowMs + 60'000);
  EXPECT_FALSE(battle_gift(battle, settings, {"v1", "Alice", {}}, gift_of(blue, 1, 500), kScoringNowMs).outcome)
      << "a timed battle ends only by its clock";
}

TEST(TargetsTimerAdd, OnlyARuleOfThisGiftAddingTimeToThisTimerCounts) {
  struct Case {
    std::string_view what;
    ActionRef action;
    bool targets;
  };
  const Case cases[] = {
      {"adds time", scoring_action("overlay", "timer_add", R"({"overlay_id":"t1","seconds":5})"), true},
      {"remove false", scoring_action("overlay", "timer_add", R"({"overlay_id":"t1","remove":false})"), true},
      {"removes time", scoring_action("overlay", "timer_add", R"({"overlay_id":"t1","remove":true})"), false},
      {"another timer", scoring_action("overlay", "timer_add", R"({"overlay_id":"t2"})"), false},
      {"a reset", scoring_action("overlay", "timer_reset", R"({"overlay_id":"t1"})"), false},
      {"another game", scoring_action("minecraft", "timer_add", R"({"overlay_id":"t1"})"), false},
      {"no overlay id", scoring_action("overlay", "timer_add", R"({"seconds":5})"), false},
  };
  for (const Case& c : cases) {
    const std::vector<SceneGiftRule> rules = {{7, "", {scoring_action("minecraft", "spawn"), c.action}}};
    EXPECT_EQ(targets_timer_add(rules, 7, "t1"), c.targets) << c.what;
    EXPECT_FALSE(targets_timer_add(rules, 8, "t1")) << c.what << ": another gift";
  }
}

presets::Rule scoring_rule(std::string id, presets::Trigger trigger, bool enabled = true) {
  presets::Rule rule;
  rule.id = id;
  rule.enabled = enabled;
  rule.trigger = std::move(trigger);
  rule.actions = {scoring_action("minecraft", id)};
  return rule;
}

TEST(SceneGiftRulesOf, TheNamedSceneElseTheActiveOneGivesItsEnabledExactGiftRules) {
  presets::PresetsFile file;
  presets::Preset first;
  first.id = "s1";
  first.rules = {scoring_rule("a", presets::GiftExact{5, "Rose"}), scoring_rule("b", presets::GiftExact{6, {}}, false),
                 scoring_rule("c", presets::GiftAny{}), scoring_rule("d", presets::GiftExact{}),
                 scoring_rule("e", presets::GiftExact{6, {}})};
  presets::Preset second;
  second.id = "s2";
  second.rules = {scoring_rule("f", presets::GiftExact{9, {}})};
  file.presets = {first, second};

  const std::vector<SceneGiftRule> of_first = {{5, "Rose", {scoring_action("minecraft", "a")}},
                                               {6, "", {scoring_action("minecraft", "e")}}};
  const std::vector<SceneGiftRule> of_second = {{9, "", {scoring_action("minecraft", "f")}}};
  EXPECT_EQ(scene_gift_rules_of(file, "s1"), of_first);
  EXPECT_TRUE(scene_gift_rules_of(file, "").empty()) << "no active scene";
  file.active = "s2";
  EXPECT_EQ(scene_gift_rules_of(file, ""), of_second);
  EXPECT_EQ(scene_gift_rules_of(file, "deleted"), of_second);
  EXPECT_EQ(scene_gift_rules_of(file, "s1"), of_first);
  file.active = "deleted";
  EXPECT_TRUE(scene_gift_rules_of(file, "").empty());
}

TEST(InstallGiftHooks, TheHooksReadTheSceneStoreAndTheCatalogueAsTheyAreNow) {
  OverlaysState state(std::make_shared<overlay_store::OverlayStores>(), std::make_shared<ManualClock>(kScoringNowMs),
                      1);
  EXPECT_TRUE(scene_gift_rules(state, "").empty()) << "no hook yet";
  EXPECT_EQ(catalogue_gift_name(state, 5), std::nullopt);

  presets::PresetsFile file;
  file.presets.push_back({.id = "s1", .rules = {scoring_rule("a", presets::GiftExact{5, {}})}});
  auto scenes = std::make_shared<presets::SceneStore>(presets::SceneStoreParts{}, file);
  auto catalogue = std::make_shared<gifts::GiftCatalogue>();
  catalogue->entries.with([](gifts::GiftEntries& entries) {
    entries[5].name = "Rose";
    entries[6].name = "";
  });
  install_gift_hooks(state, scenes, catalogue);
  EXPECT_TRUE(scene_gift_rules(state, "").empty()) << "no active scene";
  scenes->edit_unsaved([](presets::PresetsFile& scenes) { scenes.active = "s1"; });
  EXPECT_EQ(scene_gift_rules(state, "").size(), 1u) << "the store as it is at each gift";
  EXPECT_EQ(catalogue_gift_name(state, 5), "Rose");
  EXPECT_EQ(catalogue_gift_name(state, 6), std::nullopt) << "a gift without a name";
  EXPECT_EQ(catalogue_gift_name(state, 7), std::nullopt);
}

}  // namespace
}  // namespace trovalen::overlay_live
