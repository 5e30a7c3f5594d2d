#include "overlay_live/consumer.h"

#include "fakes/temp_dir.h"
#include "overlay_live/overlay_fixture_for_test.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/games_store.h"
#include "overlay_store/goals.h"
#include "overlay_store/jar_state.h"
#include "overlay_store/overlay_store_setup.h"
#include "overlay_store/store.h"
#include "startup/live_consumers.h"
#include "zeza/application_sink.h"

#include <gtest/gtest.h>

#include <variant>

namespace trovalen::overlay_live {
namespace {

using overlay_store::AuctionSettings;
using overlay_store::AuctionState;
using overlay_store::GameStates;
using overlay_store::GameStatus;
using overlay_store::Goals;
using overlay_store::GoalSettings;
using overlay_store::OverlayInstance;
using overlay_store::OverlayKind;
using overlay_store::TimerSettings;
using overlay_store::TimerState;

constexpr std::uint64_t kConsumerStartMs = 1'700'000'000'000;

ZezaEvent consumer_event(ZezaEventKind kind, std::string user_id = "u1") {
  ZezaEvent event;
  event.kind = std::move(kind);
  if (!user_id.empty()) event.user = ZezaUser{.id = user_id, .nick = "Nick " + user_id};
  return event;
}

struct ConsumerFixture {
  explicit ConsumerFixture(overlay_store::InstanceList list) {
    auto stores = std::make_shared<overlay_store::OverlayStores>();
    stores->instances =
        std::make_shared<overlay_store::OverlayInstanceStore>(dir.path() / "overlays.json", std::move(list), false);
    stores->state.goals = std::make_shared<overlay_store::GoalsStore>(dir.path() / "goals.json", Goals{});
    stores->state.jars =
        std::make_shared<overlay_store::JarsStore>(dir.path() / "jars.json", overlay_store::JarStates{});
    stores->state.games = std::make_shared<overlay_store::GamesStore>(dir.path() / "games.json", GameStates{});
    state = std::make_shared<OverlaysState>(stores, clock, 7);
  }

  OverlayEffects send(ZezaEventKind kind, std::string user_id = "u1") {
    return apply_zeza_event(*state, consumer_event(std::move(kind), std::move(user_id)), *clock);
  }
  // An event of the streamer's simulated live.
  OverlayEffects send_simulated(ZezaEventKind kind, std::string user_id = "sim-viewer") {
    ZezaEvent event = consumer_event(std::move(kind), std::move(user_id));
    event.simulated = true;
    return apply_zeza_event(*state, event, *clock);
  }
  template <class F>
  auto live(F&& f) {
    return state->live.with(std::forward<F>(f));
  }
  template <class F>
  auto goals(F&& f) {
    return state->stores->state.goals->with(std::forward<F>(f));
  }
  overlay_store::GameState game(const std::string& id) {
    return state->stores->state.games->read([&](const GameStates& games) { return *games.find(id); });
  }

  testing::TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kConsumerStartMs);
  std::shared_ptr<OverlaysState> state;
};

ZezaEventKind::Like consumer_like(std::uint32_t count, std::uint64_t total) { return {count, total}; }

TEST(OverlaysConsumer, LikeTotalsGiveTheNewLikesOnly) {
  ConsumerFixture f({overlay_for_test<GoalSettings>("goal", OverlayKind::goal_bar,
                                                    [](GoalSettings& goal) { goal.target = 1'000'000; })});
  struct Case {
    std::uint32_t count;
    std::uint64_t total;
    std::uint64_t goal_after;
  };
  // No total yet: the count; then the rise; a drop within count + 1,000 brings nothing; a total of 0
  // gives the count; a large drop is a new count of the room.
  const Case cases[] = {{10, 100, 10}, {10, 150, 60}, {10, 140, 60}, {7, 0, 67}, {10, 5000, 4917}, {5, 20, 4922}};
  for (const Case& c : cases) {
    (void)f.send(consumer_like(c.count, c.total));
    EXPECT_EQ(f.goals([](Goals& g) { return g.goals.at("goal").current; }), c.goal_after)
        << c.count << " likes, total " << c.total;
  }
  EXPECT_EQ(f.live([](LiveData& live) { return live.like_total; }), 20u);
}

OverlayInstance consumer_alerts_with_shares() {
  return overlay_for_test<overlay_store::AlertsSettings>(
      "alerts", OverlayKind::alerts, [](overlay_store::AlertsSettings& alerts) { alerts.share.enabled = true; });
}

OverlayInstance consumer_timer() {
  return overlay_for_test<TimerSettings>("timer", OverlayKind::timer, [](TimerSettings& timer) {
    timer.follow_s = 10;
    timer.share_s = 5;
  });
}

TimerState consumer_running_timer(std::uint64_t now, std::uint64_t left_ms) {
  TimerState timer;
  timer.status = GameStatus::running;
  timer.clock = {now + left_ms, 0};
  return timer;
}

TEST(OverlaysConsumer, ASecondFollowOrAShareWithinAMinuteAlertsAndAddsTimeOnce) {
  ConsumerFixture f({consumer_alerts_with_shares(), consumer_timer(),
                     overlay_for_test<GoalSettings>("shares", OverlayKind::goal_bar, [](GoalSettings& goal) {
                       goal.metric.tag = overlay_store::GoalMetric::Tag::shares;
                     })});
  f.state->stores->state.games->change([&](GameStates& games) {
    games.insert_or_assign("timer", overlay_store::GameState{consumer_running_timer(kConsumerStartMs, 60'000)});
  });
  for (int i = 0; i < 2; ++i) {
    (void)f.send(ZezaEventKind::Follow{});
    (void)f.send(ZezaEventKind::Share{});
    f.clock->advance(20'000);
  }
  EXPECT_EQ(f.live([](LiveData& live) { return live.alert_queues.at("alerts").alerts.count; }), 2u)
      << "one follow, one share";
  EXPECT_EQ(f.live([](LiveData& live) { return live.recent.entries.size(); }), 2u);
  EXPECT_EQ(std::get<TimerState>(f.game("timer")).adds.size(), 2u);
  EXPECT_EQ(f.goals([](Goals& g) { return g.goals.at("shares").current; }), 2u) << "the goal counts every share";
}

// The follower set and the share window were never emptied: a viewer who followed in an earlier
// live of the run got no alert later, and the set grew without end.
TEST(OverlaysConsumer, FollowersAndShareWindowAreEmptiedAtANewLive) {
  ConsumerFixture f({consumer_alerts_with_shares()});
  (void)f.send(ZezaEventKind::Follow{});
  (void)f.send(ZezaEventKind::Share{});
  overlays_begin_live(*f.state);
  (void)f.send(ZezaEventKind::Follow{});
  (void)f.send(ZezaEventKind::Share{});
  EXPECT_EQ(f.live([](LiveData& live) { return live.alert_queues.at("alerts").alerts.count; }), 4u);
}

// A new live left the dock holding the previous live's rows and totals under the same epoch, so
// open dock pages went on adding the new live to the old one.
TEST(OverlaysConsumer, TheDockStartsANewLiveEmptyUnderTheNextEpoch) {
  ConsumerFixture f({});
  (void)f.send(ZezaEventKind::Follow{}, "lea");
  const auto before = f.state->dock.live.with([](DockState& d) { return std::pair{d.epoch, d.others.size()}; });
  ASSERT_EQ(before.second, 1u);
  const std::uint64_t signalled = f.state->dock.changed.version();
  overlays_begin_live(*f.state);
  const auto after = f.state->dock.live.with([](DockState& d) {
    return std::tuple{d.epoch, d.others.size(), d.totals.follows};
  });
  EXPECT_EQ(after, std::tuple(before.first + 1, std::size_t{0}, std::uint64_t{0}));
  EXPECT_GT(f.state->dock.changed.version(), signalled) << "open dock pages hear of it";
}

// The dock showed "idle" through a whole live: nothing gave it the connection's state.
TEST(OverlaysConsumer, TheDockShowsTheConnectionStateAndKeepsItAtANewLive) {
  ConsumerFixture f({});
  const auto status = [&] { return f.state->dock.live.with([](DockState& d) { return d.status; }); };
  EXPECT_EQ(status(), "idle");
  std::uint64_t signalled = f.state->dock.changed.version();
  overlays_live_status(*f.state, ZezaStatus{ZezaConnecting{"lea", 1}});
  EXPECT_EQ(status(), "connecting");
  EXPECT_GT(f.state->dock.changed.version(), signalled);
  overlays_live_status(*f.state, ZezaStatus{ZezaConnected{"lea"}});
  signalled = f.state->dock.changed.version();
  overlays_live_status(*f.state, ZezaStatus{ZezaConnected{"lea"}});
  EXPECT_EQ(f.state->dock.changed.version(), signalled) << "the same state again changes nothing";
  overlays_begin_live(*f.state);
  EXPECT_EQ(status(), "connected");
}

TEST(OverlaysConsumer, FollowerSetStartsAgainAtItsCap) {
  ConsumerFixture f({});
  f.live([](LiveData& live) {
    for (std::size_t i = 0; i < kMaxRememberedFollowers; ++i) live.followers.insert("v" + std::to_string(i));
  });
  (void)f.send(ZezaEventKind::Follow{}, "v0");
  EXPECT_EQ(f.live([](LiveData& live) { return live.followers.size(); }), kMaxRememberedFollowers) << "known";
  (void)f.send(ZezaEventKind::Follow{}, "newcomer");
  EXPECT_EQ(f.live([](LiveData& live) { return live.followers.size(); }), 1u);
}

TEST(OverlaysConsumer, AnAuctionIsExtendedByThirtyMinutesAtMost) {
  ConsumerFixture f({overlay_for_test<AuctionSettings>("auction", OverlayKind::auction, [](AuctionSettings& a) {
    a.extend = true;
    a.extend_s = 30;
  })});
  AuctionState auction;
  auction.status = GameStatus::running;
  auction.clock = {kConsumerStartMs + 40 * 60'000, 0};
  f.state->stores->state.games->change(
      [&](GameStates& games) { games.insert_or_assign("auction", overlay_store::GameState{auction}); });
  const auto end = [&] { return *std::get<AuctionState>(f.game("auction")).clock.ends_at_ms; };
  const ZezaEventKind::Gift rose{.gift_id = 5, .gift_name = "Rose", .count = 1, .diamonds = 1};
  f.clock->set(end() - 10'000);
  (void)f.send(rose);
  EXPECT_EQ(end(), f.clock->now_ms() + 30'000) << "a bid near the end leaves 30 seconds";
  for (int i = 0; i < 200; ++i) {
    f.clock->set(end() - 1'000);
    (void)f.send(rose);
  }
  const auto final_state = std::get<AuctionState>(f.game("auction"));
  EXPECT_EQ(final_state.extended_ms, 1'800'000u);
  EXPECT_EQ(*final_state.clock.ends_at_ms, kConsumerStartMs + 70 * 60'000) << "40 minutes and 30 more";
  EXPECT_EQ(final_state.tally.entries.front().total, 201u);
}

GoalSettings consumer_increasing_goal(GoalSettings& goal) {
  goal.on_reach = overlay_store::GoalOnReach::increase;
  goal.target = 100;
  goal.step = 50;
  goal.links = {{"r1", "s1"}, {"r2", "s1"}};
  return goal;
}

TEST(OverlaysConsumer, GoalStepsReachedAtOnceAreEachAnnouncedWithTheirLinks) {
  ConsumerFixture f({overlay_for_test<GoalSettings>("goal", OverlayKind::goal_bar,
                                                    [](GoalSettings& goal) { consumer_increasing_goal(goal); })});
  EXPECT_EQ(f.send(consumer_like(100, 0)).linked.size(), 2u) << "step 1";
  const OverlayEffects effects = f.send(consumer_like(150, 0));
  std::vector<std::string> texts;
  for (const LinkedRun& run : effects.linked) texts.push_back(run.outcome->result + " " + run.outcome->link->rule_id);
  EXPECT_EQ(texts, (std::vector<std::string>{"Palier 2 atteint : 150 likes r1", "Palier 2 atteint : 150 likes r2",
                                             "Palier 3 atteint : 200 likes r1", "Palier 3 atteint : 200 likes r2",
                                             "Palier 4 atteint : 250 likes r1", "Palier 4 atteint : 250 likes r2"}));
  EXPECT_EQ(effects.linked.front().who, "Nick u1");
}

TEST(OverlaysConsumer, TwelveStepsAtOnceAnnounceTen) {
  ConsumerFixture f({overlay_for_test<GoalSettings>("goal", OverlayKind::goal_bar, [](GoalSettings& goal) {
    goal.on_reach = overlay_store::GoalOnReach::loop;
    goal.target = 10;
    goal.links = {{"r1", "s1"}};
  })});
  const OverlayEffects effects = f.send(consumer_like(120, 0));
  ASSERT_EQ(effects.linked.size(), 10u);
  EXPECT_EQ(effects.linked.back().outcome->result, "Palier 10 atteint : 10 likes");
  EXPECT_EQ(f.goals([](Goals& g) { return g.goals.at("goal").fired; }), 12u) << "the two others are not kept";
}

TEST(OverlaysConsumer, AStopGoalCelebratesItsTargetWithTheSingularUnit) {
  ConsumerFixture f({overlay_for_test<GoalSettings>("goal", OverlayKind::goal_bar, [](GoalSettings& goal) {
    goal.metric.tag = overlay_store::GoalMetric::Tag::follows;
    goal.target = 1;
    goal.links = {{"r1", "s1"}};
  })});
  const OverlayEffects effects = f.send(ZezaEventKind::Follow{});
  ASSERT_EQ(effects.linked.size(), 1u);
  EXPECT_EQ(effects.linked.front().outcome->result, "Objectif atteint : 1 follow");
}

TEST(OverlaysConsumer, ATimerThatFollowsTheLivePausesWhenItDropsAndResumesWithTheTimeLeft) {
  ConsumerFixture f({overlay_for_test("timer", OverlayKind::timer)});
  f.state->stores->state.games->change([&](GameStates& games) {
    games.insert_or_assign("timer", overlay_store::GameState{consumer_running_timer(kConsumerStartMs, 90'000)});
  });
  (void)f.send(ZezaEventKind::Disconnected{}, "");
  auto paused = std::get<TimerState>(f.game("timer"));
  EXPECT_EQ(paused.status, GameStatus::paused);
  EXPECT_EQ(paused.clock, (overlay_store::Countdown{std::nullopt, 90'000}));
  EXPECT_TRUE(paused.paused_by_zeza);
  f.clock->advance(3'600'000);
  (void)f.send(ZezaEventKind::Connected{}, "");
  auto resumed = std::get<TimerState>(f.game("timer"));
  EXPECT_EQ(resumed.status, GameStatus::running);
  EXPECT_EQ(resumed.clock.ends_at_ms, f.clock->now_ms() + 90'000);
  EXPECT_FALSE(resumed.paused_by_zeza);
}

// A simulated live's closing paused a running timer that follows the live, and nothing simulated
// ever resumed it: a simulated live neither pauses nor resumes such a timer.
TEST(OverlaysConsumer, ASimulatedLiveNeitherPausesNorResumesATimerThatFollowsTheLive) {
  TimerState paused_by_live;
  paused_by_live.status = GameStatus::paused;
  paused_by_live.clock = {std::nullopt, 90'000};
  paused_by_live.paused_by_zeza = true;
  struct Case {
    TimerState timer;
    ZezaEventKind event;
  };
  const std::vector<Case> cases = {
      {consumer_running_timer(kConsumerStartMs, 90'000), ZezaEventKind::Disconnected{}},
      {paused_by_live, ZezaEventKind::Connected{}},
  };
  for (const Case& c : cases) {
    ConsumerFixture f({overlay_for_test("timer", OverlayKind::timer)});
    f.state->stores->state.games->change(
        [&](GameStates& games) { games.insert_or_assign("timer", overlay_store::GameState{c.timer}); });
    (void)f.send_simulated(c.event, "");
    EXPECT_EQ(std::get<TimerState>(f.game("timer")), c.timer) << c.event.index();
  }
}

// The statistics keep a simulated live out, and the leaderboards read them: a simulation showed
// nobody. Its gifts and likes go to a board of their own, emptied when the next simulation starts
// and when a real live connects (which also ends a test shown on the broadcast pages).
TEST(OverlaysConsumer, ASimulatedLiveFillsTheSimulationBoardUntilTheNextSimulationOrARealLive) {
  ConsumerFixture f({overlay_for_test("lb", OverlayKind::leaderboard)});
  const ZezaEventKind::Gift rose{.gift_id = 5655, .gift_name = "Rose", .count = 3, .diamonds = 1};
  const ZezaEventKind::Gift lion{.gift_id = 6369, .gift_name = "Lion", .count = 1, .diamonds = 29'999};
  (void)f.send(lion, "real");
  const std::uint64_t version = f.state->changed.version();
  (void)f.send_simulated(rose);
  (void)f.send_simulated(ZezaEventKind::Like{15, 0});
  EXPECT_GT(f.state->changed.version(), version) << "the leaderboard pages hear of it";
  const Board board = f.live([](LiveData& live) { return live.simulated_board; });
  ASSERT_EQ(board.donors.size(), 1U) << "the real viewer's Lion is the statistics' business";
  EXPECT_EQ(board.donors.at("sim-viewer").diamonds, 3U);
  EXPECT_EQ(board.likes.at("sim-viewer").likes, 15U);
  ASSERT_TRUE(board.top_gift && board.top_combo);
  EXPECT_EQ(board.top_gift->gift.name, "Rose");
  EXPECT_EQ(board.top_combo->count, 3U);

  overlays_live_status(*f.state, ZezaIdle{.simulating = true});
  EXPECT_EQ(f.live([](LiveData& live) { return live.simulated_board; }), Board{}) << "a new simulation starts afresh";
  (void)f.send_simulated(rose);
  f.live([](LiveData& live) { live.page_tests["lb"] = kConsumerStartMs + 15'000; });
  overlays_live_status(*f.state, ZezaIdle{});
  EXPECT_EQ(f.live([](LiveData& live) { return live.simulated_board.donors.size(); }), 1U)
      << "the board stays once the simulation ended";
  overlays_live_status(*f.state, ZezaConnected{"streamer"});
  EXPECT_TRUE(f.live([](LiveData& live) { return live.simulated_board == Board{} && live.page_tests.empty(); }));
}

TEST(OverlaysConsumer, ATimerPausedByTheStreamerIsNotResumed) {
  ConsumerFixture f({overlay_for_test("timer", OverlayKind::timer)});
  TimerState timer;
  timer.status = GameStatus::paused;
  timer.clock = {std::nullopt, 90'000};
  f.state->stores->state.games->change(
      [&](GameStates& games) { games.insert_or_assign("timer", overlay_store::GameState{timer}); });
  (void)f.send(ZezaEventKind::Connected{}, "");
  EXPECT_EQ(std::get<TimerState>(f.game("timer")), timer);
}

TEST(OverlaysConsumer, OnlyTheFinishedStreakOfAGiftCounts) {
  ConsumerFixture f({overlay_for_test("alerts", OverlayKind::alerts), overlay_for_test("cannon", OverlayKind::cannon),
                     overlay_for_test("jar", OverlayKind::jar)});
  ZezaEventKind::Gift rose{
      .gift_id = 5, .gift_name = "Rose", .count = 3, .diamonds = 1, .streak_finished = false, .streakable = true};
  (void)f.send(rose);
  EXPECT_TRUE(f.live([](LiveData& live) { return live.alert_queues.empty() && live.cannon.items.empty(); }));
  rose.streak_finished = true;
  (void)f.send(rose);
  EXPECT_EQ(f.live([](LiveData& live) { return live.alert_queues.at("alerts").alerts.current->item.gift->value; }), 3u);
  EXPECT_EQ(f.live([](LiveData& live) { return live.cannon.items.size(); }), 1u);
  EXPECT_EQ(f.state->stores->state.jars->read([](const auto& jars) { return jars.find("jar")->total_gifts; }), 3u);
}

// Events that did not come through the live adapter (simulations) are held to the same avatar rule.
TEST(OverlaysConsumer, OnlyAPlatformImageIsKeptAsTheViewersAvatar) {
  ConsumerFixture f({overlay_for_test("alerts", OverlayKind::alerts)});
  auto alert_avatar = [&](std::string avatar) {
    ZezaEvent event = consumer_event(ZezaEventKind::Subscribe{}, "u" + std::to_string(avatar.size()));
    event.user->avatar = avatar;
    (void)apply_zeza_event(*f.state, event, *f.clock);
    f.clock->advance(10'000);
    return f.live([](LiveData& live) {
      const auto& queue = live.alert_queues.at("alerts").alerts;
      const auto& last = queue.waiting.empty() ? queue.current->item : queue.waiting.back().item;
      return last.viewer.avatar;
    });
  };
  EXPECT_EQ(alert_avatar("https://p16-sign.tiktokcdn.com/a.webp"), "https://p16-sign.tiktokcdn.com/a.webp");
  EXPECT_EQ(alert_avatar("javascript:alert(1)"), std::nullopt);
  EXPECT_EQ(alert_avatar("http://127.0.0.1:8080/x.png"), std::nullopt);
}

TEST(OverlaysConsumer, HeartsAndCannonKeepTheirLatestThirty) {
  ConsumerFixture f({overlay_for_test("hearts", OverlayKind::hearts), overlay_for_test("cannon", OverlayKind::cannon)});
  for (int i = 0; i < 35; ++i) {
    (void)f.send(consumer_like(1, 0));
    (void)f.send(ZezaEventKind::Gift{.gift_id = 5, .gift_name = "Rose", .count = 1, .diamonds = 1});
  }
  f.live([](LiveData& live) {
    EXPECT_EQ(live.hearts.items.size(), kMaxHeartsBursts);
    EXPECT_EQ(live.hearts.items.front().seq, 6u);
    EXPECT_EQ(live.cannon.items.size(), kMaxCannonShots);
    EXPECT_EQ(live.cannon.items.back().seq, 35u);
  });
}

TEST(OverlaysConsumer, WithNoOverlayTheLiveIsStillFollowedAndNoOverlayStateIsMade) {
  ConsumerFixture f({});
  const std::uint64_t version = f.state->changed.version();
  (void)f.send(consumer_like(10, 100));
  (void)f.send(ZezaEventKind::RoomStats{42});
  (void)f.send(ZezaEventKind::Chat{"bonjour"});
  (void)f.send(ZezaEventKind::Follow{});
  (void)f.send(ZezaEventKind::Share{});
  (void)f.send(ZezaEventKind::Gift{.gift_id = 5, .gift_name = "Rose", .count = 1, .diamonds = 1});
  f.live([](LiveData& live) {
    EXPECT_EQ(live.like_total, 100u);
    EXPECT_EQ(live.viewers, 42u);
    EXPECT_EQ(live.peak_viewers, 42u);
    EXPECT_EQ(live.chat.lines.size(), 1u);
    EXPECT_EQ(live.recent.entries.size(), 3u);
    EXPECT_TRUE(live.followers.contains("u1"));
    EXPECT_TRUE(live.alert_queues.empty());
  });
  EXPECT_EQ(f.goals([](Goals& g) { return g.zeza_last_ms; }), kConsumerStartMs);
  EXPECT_TRUE(f.state->stores->state.games->read([](const GameStates& games) { return games.empty(); }));
  EXPECT_EQ(f.state->changed.version(), version);
}

// ---- The action feed ------------------------------------------------------------------------------

DispatchJob consumer_job(std::string dispatch_id, std::string game = "minecraft") {
  DispatchJob job;
  job.action.game = std::move(game);
  job.action.action_id = "tnt";
  job.dispatch_id = std::move(dispatch_id);
  job.context.nick = "Léa";
  job.context.user_id = "u1";
  job.context.avatar = "https://p16-sign.tiktokcdn.com/a.webp";
  return job;
}

// One action sent, then (maybe) reports: the row it leaves, and whether the last step woke the pages.
TEST(OverlaysConsumer, AnActionSentIsAPendingRowThatItsOutcomeSettles) {
  using Step = std::variant<DispatchJob, DispatchReport>;
  auto report = [](std::string id, DispatchStatus status, std::string message = "") {
    return DispatchReport{
        status == DispatchStatus::Applied, std::move(id), status, std::move(message), "minecraft", "tnt"};
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    ActionStatus status;
    std::optional<std::string> message;
    bool woken;
  };
  const std::string long_text(100, 'x');
  const std::vector<Case> cases = {
      {"sent", {}, ActionStatus::pending, std::nullopt, true},
      {"applied", {report("d1", DispatchStatus::Applied)}, ActionStatus::ok, std::nullopt, true},
      {"rejected",
       {report("d1", DispatchStatus::Rejected, long_text)},
       ActionStatus::failed,
       std::string(80, 'x'),
       true},
      {"unsupported", {report("d1", DispatchStatus::Unsupported, "inconnue")}, ActionStatus::failed, "inconnue", true},
      {"not ready",
       {report("d1", DispatchStatus::NotReady, "Jeu non démarré")},
       ActionStatus::failed,
       "Jeu non démarré",
       true},
      {"queued", {report("d1", DispatchStatus::Queued, "en file")}, ActionStatus::pending, std::nullopt, false},
      {"unknown id", {report("zz", DispatchStatus::Applied)}, ActionStatus::pending, std::nullopt, false},
      {"settled once",
       {report("d1", DispatchStatus::Applied), report("d1", DispatchStatus::Rejected, "tard")},
       ActionStatus::ok,
       std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsumerFixture f({overlay_for_test("feed", OverlayKind::action_feed)});
    const auto consumer = overlays_live_consumer(f.state, f.clock);
    std::vector<Step> steps = {consumer_job("d1")};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    std::uint64_t version = 0;
    for (const Step& step : steps) {
      version = f.state->changed.version();
      if (const auto* job = std::get_if<DispatchJob>(&step))
        consumer->on_action_sent(*job);
      else
        consumer->on_action_result(std::get<DispatchReport>(step));
    }
    EXPECT_EQ(f.state->changed.version() > version, c.woken);
    const ActionRows rows = f.live([](LiveData& live) { return live.action_rows; });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].seq, 1u);
    EXPECT_EQ(rows[0].action, "tnt") << "with no catalogue to name it, the ids are shown";
    EXPECT_EQ(rows[0].game, "minecraft");
    EXPECT_EQ(rows[0].viewer, (Viewer{"u1", "Léa", "https://p16-sign.tiktokcdn.com/a.webp"}));
    EXPECT_EQ(rows[0].at_ms, kConsumerStartMs);
    EXPECT_EQ(rows[0].status, c.status);
    EXPECT_EQ(rows[0].message, c.message);
  }
}

TEST(OverlaysConsumer, TheActionFeedKeepsTheLatestFiftyAndSettlesTheNewestPendingRowOfAnId) {
  ConsumerFixture f({overlay_for_test("feed", OverlayKind::action_feed)});
  for (int i = 0; i < 51; ++i) {
    DispatchJob job = consumer_job(i == 1 || i == 50 ? "dup" : "d" + std::to_string(i));
    // A viewer known by nick only, whose picture is not a platform image, and a label to cut.
    job.context.user_id.reset();
    job.context.avatar = "http://evil.example/a.png";
    job.action.action_id = std::string(70, 'a');
    overlays_action_sent(*f.state, job);
  }
  overlays_action_result(*f.state, {false, "dup", DispatchStatus::Rejected, "non", std::nullopt, std::nullopt});
  f.live([](LiveData& live) {
    ASSERT_EQ(live.action_rows.size(), kMaxActionRows);
    EXPECT_EQ(live.action_rows.front().seq, 51u) << "newest first";
    EXPECT_EQ(live.action_rows.back().seq, 2u) << "the oldest fell off";
    EXPECT_EQ(live.action_rows.front().status, ActionStatus::failed) << "the newer of the two rows of the id";
    EXPECT_EQ(live.action_rows.back().status, ActionStatus::pending);
    EXPECT_EQ(live.action_rows.front().viewer, (Viewer{"", "Léa", std::nullopt}));
    EXPECT_EQ(live.action_rows.front().action, std::string(60, 'a'));
  });
  overlays_action_result(*f.state, {true, "dup", DispatchStatus::Applied, "", std::nullopt, std::nullopt});
  EXPECT_EQ(f.live([](LiveData& live) { return live.action_rows.back().status; }), ActionStatus::ok);
}

TEST(OverlaysConsumer, AnActionRowShowsTheCataloguesLabels) {
  ConsumerFixture f({overlay_for_test("feed", OverlayKind::action_feed)});
  f.state->action_labels_hook.set([](std::string_view game, std::string_view action) {
    return std::pair{std::string(action) + " !", "Le jeu " + std::string(game) + std::string(70, '.')};
  });
  overlays_action_sent(*f.state, consumer_job("d1"));
  const ActionRow row = f.live([](LiveData& live) { return live.action_rows.at(0); });
  EXPECT_EQ(row.action, "tnt !");
  EXPECT_EQ(row.game, "Le jeu minecraft" + std::string(44, '.')) << "cut as the ids are";
}

TEST(OverlaysConsumer, WithNoActionFeedOverlayTheRowsAreKeptWithoutWakingThePages) {
  ConsumerFixture f({overlay_for_test("chat", OverlayKind::chat)});
  const std::uint64_t version = f.state->changed.version();
  overlays_action_sent(*f.state, consumer_job("d1"));
  overlays_action_result(*f.state, {true, "d1", DispatchStatus::Applied, "", std::nullopt, std::nullopt});
  EXPECT_EQ(f.state->changed.version(), version);
  EXPECT_EQ(f.live([](LiveData& live) { return live.action_rows.at(0).status; }), ActionStatus::ok)
      << "an action feed made later shows them";
}

// Through the application's sink, as the live hands its actions on: the overlays' own game (a
// launch or a game's control sent by a rule) is not a row.
TEST(OverlaysConsumer, TheSinkFeedsTheRowsButNotTheOverlaysOwnActions) {
  ConsumerFixture f({overlay_for_test("feed", OverlayKind::action_feed)});
  RecordingUiEvents ui;
  zeza::SinkParts parts;
  parts.ui = &ui;
  parts.status_slot = std::make_shared<ZezaStatusSlot>();
  parts.clock = f.clock;
  parts.live = std::make_shared<LiveConsumers>();
  parts.live->add(live_position::overlays, overlays_live_consumer(f.state, f.clock), SimulatedEvents::reach);
  zeza::ApplicationEventSink sink(std::move(parts));
  sink.emit_overlay_event(consumer_job("o1", "overlay"));
  sink.emit_overlay_event(consumer_job("d1"));
  sink.emit_dispatch_result({false, "d1", DispatchStatus::NotReady, "Jeu non démarré", "minecraft", "tnt"});
  f.live([](LiveData& live) {
    ASSERT_EQ(live.action_rows.size(), 1u);
    EXPECT_EQ(live.action_rows[0].game, "minecraft");
    EXPECT_EQ(live.action_rows[0].status, ActionStatus::failed);
    EXPECT_EQ(live.action_rows[0].message, "Jeu non démarré");
  });
  ASSERT_EQ(ui.events().size(), 1u);
  EXPECT_EQ(ui.events()[0].name, "dispatch_result");
}

}  // namespace
}  // namespace trovalen::overlay_live
