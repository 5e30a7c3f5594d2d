#include "orchestrator/orchestrator.h"

#include "async/runtime.h"
#include "fakes/log_capture.h"
#include "orchestrator/game_router.h"
#include "orchestrator/internal/fake_bridges.h"

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>

namespace trovalen::orchestrator {
namespace {

using internal::Answer;
using internal::FakeBridge;
using internal::RecordingSink;

DispatchJob job_for(std::string game, std::string id, std::string source = "gift") {
  DispatchJob job;
  job.context.source = std::move(source);
  job.action = ActionRef{std::move(game), "spawn", boost::json::object{}};
  job.dispatch_id = std::move(id);
  return job;
}

// Reports of one game, in arrival order.
std::vector<DispatchReport> of_game(const std::vector<DispatchReport>& reports, const std::string& game) {
  std::vector<DispatchReport> out;
  for (const DispatchReport& report : reports) {
    if (report.game == game) out.push_back(report);
  }
  return out;
}

DispatchReport cancelled(const std::string& game, const std::string& id) {
  return DispatchReport{false, id, DispatchStatus::Rejected, "annulé (live arrêté)", game, "spawn"};
}

DispatchReport applied(const std::string& game, const std::string& id) {
  return DispatchReport{true, id, DispatchStatus::Applied, "fait", game, "spawn"};
}

// Workers and jobs run on an io_context that the test turns by hand, so every interleaving is
// the one the test writes.
struct OrchestratorFixture : ::testing::Test {
  RecordingSink sink;
  std::map<std::string, std::shared_ptr<FakeBridge>> bridges;
  std::shared_ptr<GameRouter> router = std::make_shared<GameRouter>();
  boost::asio::io_context io;
  std::unique_ptr<Orchestrator> orchestrator;
  // The sink throws after recording the report of this dispatch.
  std::string sink_throws_for;

  void start(std::map<std::string, Answer> games, OrchestratorOptions options = {}) {
    for (auto& [game, answer] : games) {
      auto bridge = std::make_shared<FakeBridge>(game, answer);
      bridges[game] = bridge;
      ASSERT_TRUE(router->register_game_transport(game, bridge, false));
    }
    orchestrator = std::make_unique<Orchestrator>(
        io.get_executor(), router,
        [this](const DispatchReport& r) {
          sink(r);
          if (r.dispatch_id == sink_throws_for) throw std::runtime_error("sink en panne");
        },
        std::move(options));
  }

  // Runs everything that can run now.
  void settle() {
    io.restart();
    io.poll();
  }

  void submit(std::string game, std::string id, std::string source = "gift") {
    orchestrator->submit_dispatch(job_for(std::move(game), std::move(id), std::move(source)));
  }

  ~OrchestratorFixture() override { orchestrator.reset(); }
};

TEST_F(OrchestratorFixture, JobsOfOneGameRunOneAtATimeInSubmissionOrder) {
  start({{"a", Answer::OnRelease}});
  for (int i = 0; i < 5; ++i) submit("a", fmt::format("j{}", i));
  settle();
  for (std::size_t done = 0; done < 5; ++done) {
    EXPECT_EQ(bridges["a"]->calls().size(), done + 1) << "the next job starts only once the previous one ended";
    EXPECT_EQ(sink.reports().size(), done);
    bridges["a"]->release();
    settle();
  }
  const std::vector<std::string> order{"j0", "j1", "j2", "j3", "j4"};
  EXPECT_EQ(bridges["a"]->called_ids(), order);
  EXPECT_EQ(sink.ids(), order);
  EXPECT_EQ(bridges["a"]->max_in_flight(), 1u);
  EXPECT_EQ(sink.reports()[0], applied("a", "j0"));
}

TEST_F(OrchestratorFixture, AStuckGameDoesNotHoldUpTheOthers) {
  start({{"stuck", Answer::Never}, {"b", Answer::Applied}});
  submit("stuck", "s1");
  submit("stuck", "s2");
  submit("b", "b1");
  submit("b", "b2");
  settle();
  EXPECT_EQ(bridges["stuck"]->called_ids(), std::vector<std::string>{"s1"});
  EXPECT_EQ(sink.reports(), (std::vector<DispatchReport>{applied("b", "b1"), applied("b", "b2")}));
}

TEST_F(OrchestratorFixture, AFullQueueRefusesAtOnceWhileOtherGamesAccept) {
  testing::LogCapture logs;
  start({{"a", Answer::OnRelease}, {"b", Answer::Applied}});
  submit("a", "running");
  settle();
  for (int i = 0; i < 4096; ++i) submit("a", fmt::format("w{}", i));
  submit("a", "one-too-many");
  // Refused before anything else ran.
  ASSERT_EQ(sink.reports().size(), 1u);
  EXPECT_EQ(sink.reports()[0],
            (DispatchReport{false, "one-too-many", DispatchStatus::Rejected, "file d'attente pleine", "a", "spawn"}));
  EXPECT_EQ(router->last_dispatches().find("a")->message, "file d'attente pleine");
  EXPECT_EQ(logs.find(spdlog::level::warn, "a: file d'attente pleine, dispatch one-too-many refusé").size(), 1u);

  submit("b", "b1");
  settle();
  EXPECT_EQ(sink.reports().back(), applied("b", "b1"));

  bridges["a"]->release(4097);
  settle();
  EXPECT_EQ(of_game(sink.reports(), "a").size(), 4098u) << "every job of the full game got its one report";
}

TEST_F(OrchestratorFixture, ALiveStopCancelsWaitingLiveJobsInOrderAndLetsTheRunningOneFinish) {
  start({{"a", Answer::OnRelease}});
  submit("a", "running");
  settle();
  submit("a", "gift-1");
  submit("a", "manual-1", "manual");
  submit("a", "test-1", "test");
  submit("a", "gift-2", "like");
  orchestrator->advance_zeza_generation();
  settle();
  EXPECT_EQ(sink.reports(), (std::vector<DispatchReport>{cancelled("a", "gift-1"), cancelled("a", "gift-2")}))
      << "reported at once, in queue order, while the running job goes on";
  EXPECT_EQ(router->last_dispatches().find("a")->message, "annulé (live arrêté)");

  submit("a", "after-stop");
  bridges["a"]->release(4);
  settle();
  EXPECT_EQ(bridges["a"]->called_ids(), (std::vector<std::string>{"running", "manual-1", "test-1", "after-stop"}));
  EXPECT_EQ(sink.ids(), (std::vector<std::string>{"gift-1", "gift-2", "running", "manual-1", "test-1", "after-stop"}));
  EXPECT_EQ(bridges["a"]->generations(), std::vector<std::uint64_t>{1});
  EXPECT_EQ(bridges["a"]->calls()[1].generation, 0u) << "a kept job still carries the generation it was queued under";
  EXPECT_EQ(bridges["a"]->calls()[3].generation, 1u);
}

TEST_F(OrchestratorFixture, AJobTakenAfterAStopItsWorkerHasNotSeenIsCancelledBeforeItStarts) {
  start({{"a", Answer::Applied}});
  submit("a", "before");  // its worker is started but has not run yet
  orchestrator->advance_zeza_generation();
  submit("a", "after");
  settle();
  EXPECT_EQ(sink.reports(), (std::vector<DispatchReport>{cancelled("a", "before"), applied("a", "after")}));
  EXPECT_EQ(bridges["a"]->called_ids(), std::vector<std::string>{"after"});
}

TEST_F(OrchestratorFixture, AFailingJobIsAnInternalErrorAndTheWorkerGoesOn) {
  testing::LogCapture logs;
  start({{"a", Answer::Throws}});
  submit("a", "boom");
  settle();
  EXPECT_EQ(sink.reports(),
            (std::vector<DispatchReport>{{false, "boom", DispatchStatus::Rejected, "erreur interne", "a", "spawn"}}));
  EXPECT_EQ(router->last_dispatches().find("a")->message, "erreur interne");
  EXPECT_EQ(logs.find(spdlog::level::err, "a/spawn: le dispatch boom a planté : pont en panne").size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::warn, "a/spawn: Rejected — erreur interne").size(), 1u);

  bridges["a"]->set_answer(Answer::Applied);
  submit("a", "next");
  settle();
  EXPECT_EQ(sink.reports().back(), applied("a", "next"));
  EXPECT_EQ(router->last_dispatches().find("a")->status, DispatchStatus::Applied);
}

TEST_F(OrchestratorFixture, AnOutcomeThatIsNotOkIsLoggedAndReportedAsTheBridgeGaveIt) {
  testing::LogCapture logs;
  start({{"a", Answer::NotApplied}});
  submit("a", "x");
  submit("nowhere", "y");
  settle();
  EXPECT_EQ(sink.reports(),
            (std::vector<DispatchReport>{{false, "x", DispatchStatus::Unsupported, "action inconnue", "a", "spawn"},
                                         {false, "y", DispatchStatus::NotReady,
                                          "Jeu introuvable ou non configuré : nowhere", "nowhere", "spawn"}}));
  EXPECT_EQ(logs.find(spdlog::level::warn, "a/spawn: Unsupported — action inconnue").size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::warn, "nowhere/spawn: NotReady — Jeu introuvable").size(), 1u);
}

TEST_F(OrchestratorFixture, AWorkerThatEndedIsReplacedByTheNextSubmission) {
  testing::LogCapture logs;
  std::vector<async::Channel<QueuedJob>> queues;
  OrchestratorOptions options;
  options.on_queue_created_for_testing = [&](const std::string&, const async::Channel<QueuedJob>& queue) {
    queues.push_back(queue);
  };
  start({{"a", Answer::Applied}}, std::move(options));
  submit("a", "j1");
  settle();
  queues.at(0).close();  // its worker drains and ends
  settle();
  submit("a", "j2");
  settle();
  EXPECT_EQ(sink.reports(), (std::vector<DispatchReport>{applied("a", "j1"), applied("a", "j2")}));
  EXPECT_EQ(queues.size(), 2u);
  EXPECT_EQ(logs.find(spdlog::level::err, "a: le worker s'est arrêté, il est relancé").size(), 1u);
}

TEST_F(OrchestratorFixture, AWorkerFoundEndedTwiceGivesWorkerUnavailable) {
  struct Case {
    std::size_t closed_queues;
    DispatchReport report;
    std::size_t restart_logs;
  };
  const Case cases[] = {
      {1, applied("a", "j1"), 1},
      {2, {false, "j1", DispatchStatus::Rejected, "worker indisponible", "a", "spawn"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closed_queues);
    testing::LogCapture logs;
    orchestrator.reset();
    router = std::make_shared<GameRouter>();
    const std::size_t before = sink.reports().size();
    OrchestratorOptions options;
    auto made = std::make_shared<std::size_t>(0);
    options.on_queue_created_for_testing = [&c, made](const std::string&, const async::Channel<QueuedJob>& queue) {
      if ((*made)++ < c.closed_queues) queue.close();
    };
    start({{"a", Answer::Applied}}, std::move(options));
    submit("a", "j1");
    settle();
    ASSERT_EQ(sink.reports().size(), before + 1);
    EXPECT_EQ(sink.reports().back(), c.report);
    EXPECT_EQ(logs.find(spdlog::level::err, "a: le worker s'est arrêté, il est relancé").size(), c.restart_logs);
  }
}

// A queue whose worker ended after the look-up used to give the job "worker indisponible" at once;
// the job now goes to a new worker like any job that meets a closed queue.
TEST_F(OrchestratorFixture, RaceFaultAQueueClosedBeforeTheHandOverRetriesOnANewWorker) {
  testing::LogCapture logs;
  auto close_next = std::make_shared<bool>(false);
  OrchestratorOptions options;
  options.before_hand_over_for_testing = [close_next](const std::string&, const async::Channel<QueuedJob>& queue) {
    if (std::exchange(*close_next, false)) queue.close();
  };
  start({{"a", Answer::Applied}}, std::move(options));
  submit("a", "j1");
  settle();
  *close_next = true;  // the worker ends between the look-up and the hand-over
  submit("a", "j2");
  settle();
  EXPECT_EQ(sink.reports(), (std::vector<DispatchReport>{applied("a", "j1"), applied("a", "j2")}));
  EXPECT_EQ(bridges["a"]->called_ids(), (std::vector<std::string>{"j1", "j2"}));
  EXPECT_EQ(logs.find(spdlog::level::err, "a: le worker s'est arrêté, il est relancé").size(), 1u);
}

// A worker that failed (here its report sink threw) used to take the jobs still in its queue with
// it, unreported. Each gets its one report; the next submission starts a new worker.
TEST_F(OrchestratorFixture, RaceFaultJobsQueuedBehindAFailedWorkerEachGetTheirReport) {
  testing::LogCapture logs;
  start({{"a", Answer::OnRelease}});
  sink_throws_for = "j1";
  submit("a", "j1");
  settle();
  submit("a", "j2");
  submit("a", "j3");
  bridges["a"]->release();
  settle();
  const DispatchReport unavailable2{false, "j2", DispatchStatus::Rejected, "worker indisponible", "a", "spawn"};
  const DispatchReport unavailable3{false, "j3", DispatchStatus::Rejected, "worker indisponible", "a", "spawn"};
  EXPECT_EQ(sink.reports(), (std::vector<DispatchReport>{applied("a", "j1"), unavailable2, unavailable3}));
  EXPECT_EQ(bridges["a"]->called_ids(), std::vector<std::string>{"j1"});
  EXPECT_EQ(logs.find(spdlog::level::err, "a: le worker s'est arrêté : sink en panne").size(), 1u);

  submit("a", "j4");
  bridges["a"]->release();
  settle();
  EXPECT_EQ(sink.reports().back(), applied("a", "j4"));
  EXPECT_EQ(logs.find(spdlog::level::err, "a: le worker s'est arrêté, il est relancé").size(), 1u);
}

// The job a worker was running when it failed is reported too, once, whatever it does after.
TEST_F(OrchestratorFixture, RaceFaultTheJobRunningWhenItsWorkerFailsIsReportedOnce) {
  start({{"a", Answer::OnRelease}});
  submit("a", "j1");
  settle();
  submit("a", "j2");
  sink_throws_for = "j2";
  orchestrator->advance_zeza_generation();  // j2 is cancelled while j1 runs, and its report throws
  settle();
  bridges["a"]->release();
  settle();
  EXPECT_EQ(sink.ids(), (std::vector<std::string>{"j2", "j1"}));
  EXPECT_EQ(sink.reports().back(),
            (DispatchReport{false, "j1", DispatchStatus::Rejected, "worker indisponible", "a", "spawn"}));
}

TEST_F(OrchestratorFixture, ANewGenerationIsAnnouncedToEveryBridge) {
  auto catalogue = std::make_shared<FakeBridge>("catalogue");
  router = std::make_shared<GameRouter>(GameRouterOptions{{"catalogue"}, nullptr, nullptr});
  router->insert_static_route(catalogue);
  start({{"dynamic", Answer::Applied}});
  orchestrator->advance_zeza_generation();
  orchestrator->advance_zeza_generation();
  EXPECT_EQ(orchestrator->zeza_generation(), 2u);
  EXPECT_EQ(catalogue->generations(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(bridges["dynamic"]->generations(), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(OrchestratorFixture, WorkersFinishWhatTheyHoldOnceTheOrchestratorIsGone) {
  start({{"a", Answer::OnRelease}});
  submit("a", "j1");
  settle();
  submit("a", "j2");
  submit("a", "j3");
  orchestrator.reset();
  bridges["a"]->release(3);
  settle();
  EXPECT_EQ(sink.ids(), (std::vector<std::string>{"j1", "j2", "j3"}));
}

// Every path at once: full queues, live stops, failing and refusing bridges, a game without a
// route, the orchestrator dropped with work left. Each job must come back exactly once, and each
// game's bridge must see its jobs in submission order.
TEST_F(OrchestratorFixture, EveryJobEndsWithExactlyOneReport) {
  OrchestratorOptions options;
  options.queue_capacity = 6;
  start({{"slow", Answer::OnRelease},
         {"fast", Answer::Applied},
         {"broken", Answer::Throws},
         {"picky", Answer::NotApplied}},
        std::move(options));
  const std::vector<std::string> games{"slow", "fast", "broken", "picky", "unrouted"};
  const std::vector<std::string> sources{"gift", "like", "manual", "test"};
  std::mt19937 random(20240601);
  std::vector<std::string> submitted;
  std::map<std::string, std::vector<std::string>> per_game;
  for (int step = 0; step < 3000; ++step) {
    const int roll = static_cast<int>(random() % 100);
    if (roll < 80) {
      const std::string& game = games[random() % games.size()];
      std::string id = fmt::format("{}-{}", game, step);
      submitted.push_back(id);
      per_game[game].push_back(id);
      submit(game, id, sources[random() % sources.size()]);
    } else if (roll < 84) {
      orchestrator->advance_zeza_generation();
    } else if (roll < 94) {
      bridges["slow"]->release(random() % 4);
    } else {
      settle();
    }
  }
  orchestrator.reset();
  bridges["slow"]->release(100000);
  settle();

  std::map<std::string, int> seen;
  for (const DispatchReport& report : sink.reports()) {
    ++seen[report.dispatch_id];
    ASSERT_TRUE(report.game && report.action);
    EXPECT_TRUE(report.dispatch_id.starts_with(*report.game + "-")) << report.dispatch_id;
  }
  for (const std::string& id : submitted) EXPECT_EQ(seen[id], 1) << id;
  EXPECT_EQ(seen.size(), submitted.size());
  for (const auto& [game, bridge] : bridges) {
    std::vector<std::string> calls = bridge->called_ids();
    const std::vector<std::string>& order = per_game[game];
    auto position = order.begin();
    for (const std::string& id : calls) {
      position = std::find(position, order.end(), id);
      ASSERT_NE(position, order.end()) << game << ": " << id << " out of order";
    }
    EXPECT_LE(bridge->max_in_flight(), 1u) << game;
  }
}

TEST(OrchestratorOnTheRuntime, GamesRunSideBySide) {
  async::Runtime runtime(async::RuntimeOptions{.io_threads = 3});
  auto router = std::make_shared<GameRouter>();
  std::vector<std::shared_ptr<FakeBridge>> bridges;
  for (int i = 0; i < 4; ++i) {
    bridges.push_back(std::make_shared<FakeBridge>(fmt::format("game{}", i), Answer::OnRelease));
    ASSERT_TRUE(router->register_game_transport(bridges.back()->game_id(), bridges.back(), false));
  }
  RecordingSink sink;
  {
    Orchestrator orchestrator(runtime.executor(), router, [&](const DispatchReport& r) { sink(r); });
    for (int round = 0; round < 2; ++round) {
      for (auto& bridge : bridges)
        orchestrator.submit_dispatch(job_for(bridge->game_id(), "r" + std::to_string(round)));
    }
    // Every game's first job is in its bridge at the same time: none waits for another game.
    for (auto& bridge : bridges) {
      while (bridge->calls().empty()) std::this_thread::yield();
    }
    for (auto& bridge : bridges) bridge->release(2);
    ASSERT_TRUE(sink.wait_for(8));
  }
  for (auto& bridge : bridges) {
    EXPECT_EQ(bridge->called_ids(), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(bridge->max_in_flight(), 1u);
  }
  runtime.stop_and_join();
}

}  // namespace
}  // namespace trovalen::orchestrator
