#include "zeza/zeza_task.h"

#include "async/runtime.h"
#include "fakes/log_capture.h"
#include "fakes/zeza_fakes.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace trovalen::zeza {
namespace {

using namespace std::chrono_literals;
using testing::FakeOrchestrator;
using testing::FakeRules;
using testing::item_of;
using testing::RecordingSink;
using testing::ScriptedSources;
using testing::SourcePlan;
using K = ZezaEventKind;

// The durations of the live task divided by 1000 (a second becomes a millisecond), so the
// schedule keeps its shape and a test runs in moments.
ZezaTimings quick_timings() {
  ZezaTimings t;
  t.initial_backoff = 1ms;
  t.max_backoff = 300ms;
  t.offline_wait = 10ms;
  t.healthy_after = 60ms;
  t.continuity_window = 600ms;
  t.loss_report_spacing = 10ms;
  return t;
}

tiktok::ConnectResult failed(std::string text) { return std::unexpected(tiktok::AdapterError(std::move(text))); }

tiktok::ConnectResult offline(std::chrono::milliseconds after) {
  return std::unexpected(tiktok::AdapterError(tiktok::RetryLater{"@alice n'est pas en live", after, true}));
}

class ZezaTaskTest : public ::testing::Test {
 protected:
  void start(ZezaTimings timings = quick_timings()) {
    ZezaDeps deps;
    deps.clock = clock;
    deps.sink = sink;
    deps.rules = rules;
    deps.timings = timings;
    deps.source_factory = [sources = sources] { return sources->make(); };
    deps.simulation_factory = [sources = sources](const ZezaSimulation&) { return sources->make(); };
    deps.queue_rule_sound = [this](const RuleSound& sound) {
      std::lock_guard lock(sounds_mutex);
      sounds.push_back(sound.file);
    };
    deps.orchestrator = [this](DispatchReporter reporter) {
      auto made = std::make_shared<FakeOrchestrator>(std::move(reporter));
      orchestrator = made;
      return made;
    };
    runtime.spawn(run(std::move(deps)));
  }

  boost::asio::awaitable<void> run(ZezaDeps deps) {
    co_await zeza_task(std::move(deps), control);
    ended.set_value();
  }

  void send(ZezaControl request) { ASSERT_EQ(control.try_send(std::move(request)), async::SendResult::Ok); }
  void connect(std::string name) { send(ZezaControl{ZezaControl::Connect{std::move(name)}}); }

  // The statuses reported so far.
  std::vector<std::string> statuses() const { return sink->lines("status"); }

  std::vector<std::string> sounds_played() {
    std::lock_guard lock(sounds_mutex);
    return sounds;
  }

  void TearDown() override {
    control.close();
    EXPECT_EQ(ended_future.wait_for(10s), std::future_status::ready) << "the live task ends when its channel closes";
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<ScriptedSources> sources = std::make_shared<ScriptedSources>();
  std::shared_ptr<FakeRules> rules = std::make_shared<FakeRules>();
  std::shared_ptr<FakeOrchestrator> orchestrator;
  ZezaControlChannel control{kZezaControlCapacity};
  std::promise<void> ended;
  std::future<void> ended_future = ended.get_future();
  std::mutex sounds_mutex;
  std::vector<std::string> sounds;
  async::Runtime runtime{async::RuntimeOptions{.io_threads = 2}};
};

TEST_F(ZezaTaskTest, FailuresBackOffTwiceLongerUpToTheCeilingAndNeverGiveUp) {
  trovalen::testing::LogCapture logs;
  start();
  connect("alice");
  ASSERT_TRUE(sink->wait_for("status reconnecting", 12));
  send(ZezaControl{ZezaControl::Disconnect{}});
  ASSERT_TRUE(sink->wait_for("status idle", 2));

  std::vector<std::string> expected = {"status idle"};
  const std::uint64_t waits[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300};
  for (std::uint32_t attempt = 1; attempt <= 12; ++attempt) {
    expected.push_back(fmt::format("status connecting alice {}", attempt));
    expected.push_back(fmt::format("status reconnecting alice {} E", waits[attempt - 1]));
  }
  std::vector<std::string> seen = statuses();
  // The disconnect may arrive during the 13th attempt or its wait.
  while (seen.size() > expected.size() && seen[expected.size()] != "status idle")
    seen.erase(seen.begin() + expected.size());
  expected.push_back("status idle");
  ASSERT_GE(seen.size(), expected.size());
  seen.resize(expected.size());
  EXPECT_EQ(seen, expected);
  EXPECT_GE(logs.find(spdlog::level::warn, "tiktok session for @alice failed: E").size(), 12u);
  EXPECT_EQ(orchestrator->stops.load(), 1) << "a disconnect ends the live's queued jobs";
}

TEST_F(ZezaTaskTest, OfflineStreamerIsAwaitedQuietlyWithTheSuggestedDelayFlooredAtTheOfflineWait) {
  start();
  sources->plan(SourcePlan::ending({}, offline(0ms)));
  sources->plan(SourcePlan::ending({}, offline(30ms)));
  sources->plan(SourcePlan::ending({}, offline(5ms)));
  // Then the live starts, and ends again.
  sources->plan(SourcePlan::ending({item_of(K::Connected{}), item_of(K::Like{1, 1}, "7")}, offline(0ms)));
  auto hold = SourcePlan::open();
  sources->plan(hold);
  connect("alice");
  ASSERT_TRUE(sink->wait_for("status waiting", 4));
  ASSERT_TRUE(sources->wait_until_connects(5));
  EXPECT_EQ(statuses(),
            (std::vector<std::string>{"status idle", "status connecting alice 1", "status waiting alice 10 false",
                                      "status waiting alice 30 false", "status waiting alice 10 false",
                                      "status connected alice", "status waiting alice 10 true"}));
  hold->feed.close();
}

TEST_F(ZezaTaskTest, HealthySessionReconnectsSilentlyAndRestartsTheSeries) {
  trovalen::testing::LogCapture logs;
  start();
  sources->plan(SourcePlan::ending({}, failed("E1")));
  sources->plan(SourcePlan::ending({}, failed("E2")));
  // Confirmed, one more event, then the platform ends the stream.
  sources->plan(SourcePlan::ending({item_of(K::Connected{}), item_of(K::Like{1, 1}), item_of(K::Disconnected{})}, {}));
  sources->plan(SourcePlan::ending({}, failed("E3")));
  auto hold = SourcePlan::open();
  sources->plan(hold);
  connect("alice");
  ASSERT_TRUE(sources->wait_until_connects(5));
  EXPECT_EQ(statuses(),
            (std::vector<std::string>{"status idle", "status connecting alice 1", "status reconnecting alice 1 E1",
                                      "status connecting alice 2", "status reconnecting alice 2 E2",
                                      "status connecting alice 3", "status connected alice",
                                      // silent: no status for the reconnection nor its attempt
                                      "status reconnecting alice 2 E3", "status connecting alice 2"}));
  EXPECT_EQ(logs.find(spdlog::level::info, "TikTok : reconnexion silencieuse à @alice").size(), 1u);
  hold->feed.close();
}

TEST_F(ZezaTaskTest, ConfirmedButShortSessionReportsReconnectingWithoutErrorAndNoConnecting) {
  ZezaTimings timings = quick_timings();
  timings.healthy_after = 10s;
  start(timings);
  sources->plan(SourcePlan::ending({item_of(K::Connected{})}, {}));
  auto hold = SourcePlan::open();
  sources->plan(hold);
  connect("alice");
  ASSERT_TRUE(sources->wait_until_connects(2));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"status idle", "status connecting alice 1", "status connected alice",
                                                  "status reconnecting alice 1 -"}));
  hold->feed.close();
}

// Without internet the page said "Reconnexion…" for ever, with the reason in English: the status
// now tells whether a live was connected since the streamer asked (only then is it a
// reconnection) and carries the network failure for the page to word.
TEST_F(ZezaTaskTest, AFailedConnectionIsAReconnectionOnlyAfterALiveAndCarriesItsNetworkFailure) {
  start();
  sources->plan(SourcePlan::ending(
      {}, std::unexpected(tiktok::AdapterError(std::string("pas de réponse"), net::NetworkFailure::offline))));
  sources->plan(SourcePlan::ending({item_of(K::Connected{}), item_of(K::Like{1, 1}, "7")}, failed("coupure")));
  auto hold = SourcePlan::open();
  sources->plan(hold);
  connect("alice");
  ASSERT_TRUE(sources->wait_until_connects(3));
  ASSERT_TRUE(sink->wait_for("status reconnecting", 2));
  const std::vector<ZezaReconnecting> seen = sink->reconnections();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].connected_before);
  EXPECT_EQ(seen[0].failure, net::NetworkFailure::offline);
  EXPECT_EQ(seen[0].error, "pas de réponse");
  EXPECT_TRUE(seen[1].connected_before);
  EXPECT_FALSE(seen[1].failure);
  EXPECT_EQ(to_json(ZezaStatus{seen[0]}), (boost::json::value{{"state", "reconnecting"},
                                                              {"username", "alice"},
                                                              {"retry_in_ms", seen[0].retry_in_ms},
                                                              {"error", "pas de réponse"},
                                                              {"connected_before", false},
                                                              {"failure", "offline"}}));
  hold->feed.close();
}

TEST_F(ZezaTaskTest, ConnectForTheSameAccountRestartsAndKeepsTheLiveForAnotherAccountStartsANewOne) {
  start();
  auto first = SourcePlan::open({item_of(K::Connected{})});
  auto second = SourcePlan::open({item_of(K::Connected{})});
  auto third = SourcePlan::open({item_of(K::Connected{})});
  sources->plan(first);
  sources->plan(second);
  sources->plan(third);
  connect("alice");
  ASSERT_TRUE(sink->wait_for("status connected", 1));
  connect("alice");
  ASSERT_TRUE(sink->wait_for("status connected", 2));
  EXPECT_EQ(orchestrator->stops.load(), 0) << "the same account keeps its queued jobs";
  EXPECT_EQ(sink->lines("new"), std::vector<std::string>{"new alice"}) << "the live continues";
  EXPECT_EQ(sources->resets(), 1u);

  connect("bob");
  ASSERT_TRUE(sink->wait_for("status connected", 3));
  EXPECT_EQ(orchestrator->stops.load(), 1);
  EXPECT_EQ(sink->lines("new"), (std::vector<std::string>{"new alice", "new bob"}));
  EXPECT_EQ(sources->resets(), 2u);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"status idle", "status connecting alice 1", "status connected alice",
                                                  "status connecting alice 1", "status connected alice",
                                                  "status connecting bob 1", "status connected bob"}));
  EXPECT_EQ(sources->connects(), (std::vector<std::string>{"alice", "alice", "bob"}));
  third->feed.close();
}

TEST_F(ZezaTaskTest, IdleRequestsAndSimulations) {
  start();
  ASSERT_TRUE(sink->wait_for("status idle", 1));
  send(ZezaControl{ZezaControl::Disconnect{}});
  send(ZezaControl{ZezaControl::ReloadRules{}});
  DispatchJob job;
  job.action.game = "g";
  job.action.action_id = "a";
  job.dispatch_id = "d1";
  send(ZezaControl{ZezaControl::Dispatch{{job}}});
  ASSERT_TRUE(sink->wait_for("result d1", 1));
  EXPECT_EQ(orchestrator->stops.load(), 1) << "a disconnect while idle still ends the queued jobs";
  EXPECT_EQ(rules->reloads.load(), 2) << "once at start, once asked";
  EXPECT_EQ(sink->lines(), (std::vector<std::string>{"status idle", "overlay d1", "result d1 queued en file"}));

  // A simulation runs while idle, says so, and ends with idle.
  sources->plan(SourcePlan::ending({item_of(K::Gift{}, "sim-1-0", "sim-viewer", 9), item_of(K::Disconnected{})}, {}));
  auto ack = std::make_shared<ZezaAck>();
  auto answer = ack->answers();
  send(ZezaControl{ZezaControl::Simulate{ZezaSimulation{}, ack}});
  ack.reset();
  ASSERT_TRUE(sink->wait_for("status idle", 3));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"status idle", "status idle simulating", "status idle"}));
  EXPECT_EQ(runtime.run_blocking(answer.receive()), std::optional<SimulationAnswer>(SimulationAnswer::taken));
  EXPECT_EQ(sources->connects().back(), "sim");
  EXPECT_EQ(rules->evaluated.back(), "gift:sim-1-0:9") << "the combo key reaches the rules";
}

TEST_F(ZezaTaskTest, SimulationIsRefusedDuringASessionAndDuringABackOff) {
  ZezaTimings timings = quick_timings();
  timings.initial_backoff = 60s;  // long enough never to run out on a loaded machine
  start(timings);
  auto hold = SourcePlan::open({item_of(K::Connected{})});
  sources->plan(hold);
  connect("alice");
  ASSERT_TRUE(sink->wait_for("status connected", 1));
  auto ask = [&] {
    auto ack = std::make_shared<ZezaAck>();
    auto answer = ack->answers();
    send(ZezaControl{ZezaControl::Simulate{ZezaSimulation{}, std::move(ack)}});
    return runtime.run_blocking(answer.receive());
  };
  EXPECT_EQ(ask(), std::optional<SimulationAnswer>(SimulationAnswer::live_running));
  hold->feed.close();  // ends without error: a back-off follows
  ASSERT_TRUE(sink->wait_for("status reconnecting", 1));
  EXPECT_EQ(ask(), std::optional<SimulationAnswer>(SimulationAnswer::reconnecting));
  const int reloads = rules->reloads.load();
  send(ZezaControl{ZezaControl::ReloadRules{}});
  ASSERT_TRUE(sink->wait_for("status reconnecting", 1));
  for (int i = 0; i < 2000 && rules->reloads.load() == reloads; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(rules->reloads.load(), reloads + 1) << "rules reload during the wait";
  EXPECT_EQ(sources->connects().size(), 1u) << "the reload does not end the wait";
}

TEST_F(ZezaTaskTest, ConnectDuringASimulationIsServedOnceTheSimulationEnds) {
  start();
  auto simulation = SourcePlan::open({item_of(K::Gift{}, "sim-1-0", "sim-viewer")});
  sources->plan(simulation);
  send(ZezaControl{ZezaControl::Simulate{ZezaSimulation{}, nullptr}});
  ASSERT_TRUE(sink->wait_for("event gift", 1));
  auto live = SourcePlan::open({item_of(K::Connected{})});
  sources->plan(live);
  connect("alice");
  ASSERT_TRUE(sink->wait_for("status connected", 1));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"status idle", "status idle simulating", "status idle",
                                                  "status connecting alice 1", "status connected alice"}));
  live->feed.close();
}

// ----- the hub ---------------------------------------------------------------------------------------

RuleMatch action(std::string game, std::string id) {
  RuleMatch a;
  a.action.game = std::move(game);
  a.action.action_id = std::move(id);
  a.context.nick = "Léa";
  return a;
}

TEST_F(ZezaTaskTest, HubFiltersDuplicatesNumbersDispatchesAndRunsThemAfterTheSink) {
  rules->verdicts["123"] = RulesVerdict{{action("g", "a"), action("g", "b"), action("h", "c")}, {}};
  rules->verdicts["like"] = RulesVerdict{{action("g", "x")}, {}};
  start();
  auto hold = SourcePlan::open({item_of(K::Connected{}), item_of(K::Gift{}, "123", "u1", 77),
                                item_of(K::Gift{}, "123", "u1", 77), item_of(K::Like{3, 10}, std::nullopt, "u2")});
  sources->plan(hold);
  connect("alice");
  ASSERT_TRUE(sink->wait_for("result", 4));
  const std::vector<std::string> lines = sink->lines();
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12),
            (std::vector<std::string>{"status idle", "status connecting alice 1", "new alice", "event connected -",
                                      "status connected alice", "event gift 123", "overlay 123#0",
                                      "result 123#0 queued en file", "overlay 123#1", "result 123#1 queued en file",
                                      "overlay 123#2", "result 123#2 queued en file"}))
      << "the second gift 123 is a duplicate: no event, no action";
  EXPECT_EQ(lines[12], "event like -");
  // An event without source id gets a random UUID for each action.
  ASSERT_EQ(orchestrator->submitted.size(), 4u);
  const std::string& uuid = orchestrator->submitted[3].dispatch_id;
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid[14], '4');
  EXPECT_EQ(orchestrator->submitted[0].created_at, 1'700'000'000u);
  EXPECT_EQ(orchestrator->submitted[0].context.nick, "Léa");
  EXPECT_EQ(rules->live_keys.front(), "alice") << "the rules state belongs to the account";
  hold->feed.close();
}

TEST_F(ZezaTaskTest, HubRefusesPastTheRateLimitAndKeepsOnlyTheSoundsOfRulesThatDispatched) {
  trovalen::testing::LogCapture logs;
  RulesVerdict verdict;
  for (int i = 0; i < 501; ++i) verdict.matches.push_back(action("g", std::to_string(i)));
  verdict.sounds = {
      {RuleSound{"first.mp3"}, 0, 1}, {RuleSound{"refused.mp3"}, 500, 501}, {RuleSound{"no-action.mp3"}, 501, 501}};
  rules->verdicts["9"] = verdict;
  start();
  auto hold = SourcePlan::open({item_of(K::Connected{}), item_of(K::Gift{}, "9", "u1")});
  sources->plan(hold);
  connect("alice");
  ASSERT_TRUE(sink->wait_for("result 9#500", 1));
  EXPECT_EQ(sink->lines("result 9#500"), std::vector<std::string>{"result 9#500 rejected limite de débit atteinte"});
  EXPECT_TRUE(sink->lines("overlay 9#500").empty()) << "a refused action is not in the feed";
  EXPECT_EQ(sounds_played(), (std::vector<std::string>{"first.mp3", "no-action.mp3"}));
  EXPECT_EQ(orchestrator->last, std::vector<std::string>{"g 9#500"});
  EXPECT_EQ(logs.find(spdlog::level::warn, "zeza rate limit reached: 1 dispatch(es) refused").size(), 1u);
  hold->feed.close();
}

TEST_F(ZezaTaskTest, HubReportsLossesAtMostOncePerSpacing) {
  ZezaTimings timings = quick_timings();
  timings.loss_report_spacing = 300ms;
  start(timings);
  auto hold = SourcePlan::open();
  sources->plan(hold);
  connect("alice");
  sources->lost = 3;
  (void)hold->feed.try_send(item_of(K::Like{1, 1}, "1"));
  ASSERT_TRUE(sink->wait_for("warning", 1));
  sources->lost = 7;
  (void)hold->feed.try_send(item_of(K::Like{1, 1}, "2"));
  ASSERT_TRUE(sink->wait_for("event like 2", 1));
  EXPECT_EQ(sink->lines("warning").size(), 1u) << "within the spacing the loss waits";
  std::this_thread::sleep_for(350ms);
  (void)hold->feed.try_send(item_of(K::Like{1, 1}, "3"));
  ASSERT_TRUE(sink->wait_for("warning", 2));
  EXPECT_EQ(sink->lines("warning"),
            (std::vector<std::string>{
                "warning 3 événement(s) TikTok perdu(s) : trop d'événements à la fois, certaines actions n'ont pas "
                "été déclenchées.",
                "warning 4 événement(s) TikTok perdu(s) : trop d'événements à la fois, certaines actions n'ont pas "
                "été déclenchées."}));
  hold->feed.close();
}

TEST_F(ZezaTaskTest, EventsBufferedBeforeASourceErrorAreAllProcessedFirst) {
  std::vector<ZezaItem> items{item_of(K::Connected{})};
  for (int i = 0; i < 50; ++i) items.push_back(item_of(K::Like{1, 1}, std::to_string(i)));
  start();
  sources->plan(SourcePlan::ending(std::move(items), failed("coupure")));
  auto hold = SourcePlan::open();
  sources->plan(hold);
  connect("alice");
  ASSERT_TRUE(sink->wait_for("status reconnecting", 1));
  const auto lines = sink->lines();
  auto reconnecting = std::find(lines.begin(), lines.end(), "status reconnecting alice 1 coupure");
  ASSERT_NE(reconnecting, lines.end());
  EXPECT_EQ(
      std::count_if(lines.begin(), reconnecting, [](const std::string& l) { return l.starts_with("event like"); }), 50);
  hold->feed.close();
}

TEST_F(ZezaTaskTest, ConnectionAfterAShortWaitContinuesTheLiveAfterALongOneStartsANewOne) {
  ZezaTimings timings = quick_timings();
  // Real time: the window is wide enough that a loaded machine's 20 ms never reaches it.
  timings.continuity_window = 1000ms;
  timings.offline_wait = 20ms;
  start(timings);
  sources->plan(SourcePlan::ending({item_of(K::Connected{}), item_of(K::Like{1, 1}, "1")}, offline(0ms)));
  sources->plan(SourcePlan::ending({item_of(K::Connected{}), item_of(K::Like{1, 1}, "2")}, offline(1200ms)));
  auto hold = SourcePlan::open({item_of(K::Connected{})});
  sources->plan(hold);
  connect("alice");
  ASSERT_TRUE(sink->wait_for("status connected", 3));
  EXPECT_EQ(sink->lines("new"), (std::vector<std::string>{"new alice", "new alice"}))
      << "20 ms after the last event the live continues; 1.2 s after, a new one starts";
  EXPECT_EQ(sources->resets(), 2u);
  hold->feed.close();
}

}  // namespace
}  // namespace trovalen::zeza
