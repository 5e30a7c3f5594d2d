// The gifts' way through the live-event consumer to the win counters, battles and timers, with the
// scene rules and the catalogue's names that the start-up hooks give.
#include "overlay_live/commands_fixture_for_test.h"
#include "overlay_live/consumer.h"
#include "overlay_live/gift_scoring.h"
#include "overlay_store/games_store.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

using overlay_store::BattleSettings;
using overlay_store::BattleState;
using overlay_store::GameStates;
using overlay_store::GameStatus;
using overlay_store::OverlayKind;
using overlay_store::OverlaySettings;
using overlay_store::TimerSettings;
using overlay_store::TimerState;
using overlay_store::WinSettings;

constexpr std::uint64_t kRoseId = 5655;

class ConsumerGifts : public LiveCommandsTest {
 protected:
  // The rules of each scene; the active one under "".
  void set_rules(std::map<std::string, std::vector<SceneGiftRule>, std::less<>> rules) {
    state->scene_gift_rules_hook.set([rules = std::move(rules)](std::string_view scene) {
      const auto found = rules.find(scene);
      return found == rules.end() ? std::vector<SceneGiftRule>{} : found->second;
    });
  }

  OverlayEffects gift(std::uint64_t id, std::uint32_t count, std::uint32_t diamonds, std::string user = "u1",
                      bool streak_finished = true) {
    ZezaEvent event;
    event.kind = ZezaEventKind::Gift{.gift_id = id,
                                     .gift_name = "Nom du live",
                                     .count = count,
                                     .diamonds = diamonds,
                                     .streak_finished = streak_finished,
                                     .streakable = true};
    if (!user.empty()) event.user = ZezaUser{.id = user, .nick = "Nick " + user};
    return apply_zeza_event(*state, event, *clock);
  }

  std::optional<WinCounter> counter(const std::string& id) {
    return state->live.with([&](const LiveData& live) -> std::optional<WinCounter> {
      const auto found = live.win_counters.find(id);
      if (found == live.win_counters.end()) return std::nullopt;
      return found->second;
    });
  }

  template <class State>
  State game(const std::string& id) {
    return stores->state.games->read([&](const GameStates& games) { return std::get<State>(*games.find(id)); });
  }
  void put_game(const std::string& id, overlay_store::GameState game) {
    stores->state.games->change([&](GameStates& games) { games.insert_or_assign(id, std::move(game)); });
  }
};

ActionRef gifts_test_action(std::string game, std::string action, std::string_view params) {
  return {std::move(game), std::move(action), boost::json::parse(params)};
}

TEST_F(ConsumerGifts, WinCountersFollowTheirSceneRulesAndStayWithinTheLimit) {
  const std::string win = add_overlay(OverlayKind::win, [](OverlaySettings& settings) {
    auto& win = *settings.get_if<WinSettings>();
    win.scene = "battle-scene";
    win.plus_action = overlay_store::WinAction{"minecraft", "wins", "n"};
    win.minus_action = overlay_store::WinAction{"minecraft", "losses", ""};
  });
  set_rules({{"battle-scene",
              {{kRoseId, "Rose", {gifts_test_action("minecraft", "wins", R"({"n":100})")}},
               {7, "", {gifts_test_action("minecraft", "losses", "{}")}}}},
             {"", {{8, "", {gifts_test_action("minecraft", "wins", "{}")}}}}});

  (void)gift(8, 1, 1);
  EXPECT_EQ(counter(win), std::nullopt) << "a gift of the active scene only, not the counter's";
  (void)gift(kRoseId, 2, 1, "u1", false);
  EXPECT_EQ(counter(win), std::nullopt) << "only the finished streak counts";
  (void)gift(7, 3, 1, "");
  EXPECT_EQ(counter(win), (WinCounter{-3, 1, 7})) << "a gift without a viewer counts too";

  state->live.with([&](LiveData& live) { live.win_counters[win].value = 999'999'990; });
  (void)gift(kRoseId, 1, 1);
  EXPECT_EQ(counter(win), (WinCounter{1'000'000'000, 2, kRoseId}));
}

TEST_F(ConsumerGifts, AGiftThatASceneRuleTurnsIntoTimerTimeDoesNotAlsoAddTheTimersGiftTime) {
  const auto running_timer = [&] {
    return add_overlay(OverlayKind::timer,
                       [](OverlaySettings& settings) { settings.get_if<TimerSettings>()->per_coin_s = 2; });
  };
  const std::string fed_by_rule = running_timer();
  const std::string own_time = running_timer();
  for (const std::string& id : {fed_by_rule, own_time}) {
    TimerState timer;
    timer.status = GameStatus::running;
    timer.clock = {clock->now_ms() + 60'000, 0};
    put_game(id, timer);
  }
  set_rules(
      {{"",
        {{kRoseId,
          "",
          {gifts_test_action("overlay", "timer_add", R"({"overlay_id":")" + fed_by_rule + R"(","seconds":30})")}},
         {9,
          "",
          {gifts_test_action("overlay", "timer_add", R"({"overlay_id":")" + own_time + R"(","remove":true})")}}}}});

  (void)gift(kRoseId, 1, 5);
  EXPECT_TRUE(game<TimerState>(fed_by_rule).adds.empty()) << "the rule adds the time itself";
  ASSERT_EQ(game<TimerState>(own_time).adds.size(), 1u);
  EXPECT_EQ(game<TimerState>(own_time).adds[0].ms, 10'000);

  (void)gift(9, 1, 5);
  EXPECT_EQ(game<TimerState>(own_time).adds.size(), 2u) << "a rule that removes time leaves the timer its own";
  EXPECT_EQ(game<TimerState>(fed_by_rule).adds.size(), 1u) << "another gift than the rule's";
}

TEST_F(ConsumerGifts, ABattleToAGoalEndsOnTheGiftThatReachesIt) {
  const std::string battle = add_overlay(OverlayKind::battle, [](OverlaySettings& settings) {
    auto& battle = *settings.get_if<BattleSettings>();
    battle.goal = 50;
    battle.teams[1].link = overlay_store::RuleLink{"scene", "rule"};
  });
  const std::uint64_t blue = *BattleSettings{}.teams[1].gift_id;
  (void)gift(blue, 1, 5);
  EXPECT_EQ(game<BattleState>(battle).status, GameStatus::idle) << "an idle battle takes no gift";

  BattleState running;
  running.status = GameStatus::running;
  put_game(battle, running);
  EXPECT_TRUE(gift(blue, 4, 10, "u1").linked.empty());
  EXPECT_EQ(game<BattleState>(battle).scores.teams, (std::array<std::uint64_t, 2>{0, 40}));
  EXPECT_TRUE(gift(blue, 1, 5, "").linked.empty()) << "a gift without a viewer plays no game";

  const OverlayEffects effects = gift(blue, 1, 10, "u2");
  const BattleState finished = game<BattleState>(battle);
  EXPECT_EQ(finished.status, GameStatus::finished);
  EXPECT_EQ(finished.scores.teams, (std::array<std::uint64_t, 2>{0, 50}));
  ASSERT_EQ(effects.linked.size(), 1u);
  EXPECT_EQ(effects.linked[0].outcome.value().result, "Équipe Bleu gagne (0 – 50)");
  EXPECT_EQ(effects.linked[0].who, "Nick u1") << "the side's top contributor wins";
}

TEST_F(ConsumerGifts, GiftsShowTheCataloguesNameElseTheLivesOwn) {
  const std::string timer = add_overlay(OverlayKind::timer);
  TimerState running;
  running.status = GameStatus::running;
  running.clock = {clock->now_ms() + 60'000, 0};
  put_game(timer, running);
  const std::string alerts = add_overlay(OverlayKind::alerts);
  state->gift_name_hook.set([](std::uint64_t id) -> std::optional<std::string> {
    if (id == kRoseId) return "Rose";
    return std::nullopt;
  });
  const auto shown_name = [&] {
    return state->live.with(
        [&](const LiveData& live) { return live.alert_queues.at(alerts).alerts.current.value().item.gift->name; });
  };

  (void)gift(kRoseId, 1, 1);
  EXPECT_EQ(shown_name(), "Rose");
  EXPECT_EQ(game<TimerState>(timer).adds.back().gift.value().name, "Rose");

  clock->advance(60'000);
  (void)gift(6, 1, 1);
  EXPECT_EQ(game<TimerState>(timer).adds.back().gift.value().name, "Nom du live");
}

}  // namespace
}  // namespace trovalen::overlay_live
