#include "orchestrator/dispatch.h"

#include "async/runtime.h"
#include "base/json.h"
#include "commands/command_table.h"
#include "orchestrator/game_router.h"
#include "orchestrator/internal/fake_bridges.h"
#include "orchestrator/orchestrator_commands.h"

#include <boost/json/parse.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

namespace trovalen::orchestrator {
namespace {

using internal::Answer;
using internal::FakeBridge;
using internal::ScriptedReadiness;

struct DispatchFixture : ::testing::Test {
  async::Runtime runtime;
  std::shared_ptr<ScriptedReadiness> hook = std::make_shared<ScriptedReadiness>();
  std::shared_ptr<FakeBridge> catalogue = std::make_shared<FakeBridge>("gamea");
  std::shared_ptr<FakeBridge> collaborator = std::make_shared<FakeBridge>("collab-x");
  std::shared_ptr<FakeBridge> custom = std::make_shared<FakeBridge>("custom-1");
  std::shared_ptr<GameRouter> router;

  void build_router(bool with_hook) {
    router = std::make_shared<GameRouter>(GameRouterOptions{{"gamea"}, with_hook ? hook : nullptr, nullptr});
    router->insert_static_route(catalogue);
    ASSERT_TRUE(router->register_game_transport("collab-x", collaborator, true));
    ASSERT_TRUE(router->register_game_transport("custom-1", custom, false));
  }

  DispatchOutcome run(const DispatchJob& job, std::uint64_t generation = 0) {
    return runtime.run_blocking(run_dispatch(router, job, job.dispatch_id, job.created_at, generation));
  }

  static DispatchJob job_for(std::string game, std::string id = "msg-1#0") {
    DispatchJob job;
    job.context.source = "gift";
    job.action = ActionRef{std::move(game), "spawn", boost::json::object{}};
    job.dispatch_id = std::move(id);
    return job;
  }

  ~DispatchFixture() override { runtime.stop_and_join(); }
};

TEST_F(DispatchFixture, ReadinessIsAskedOfTheHookOrOfTheBridgeByRouteKind) {
  struct Case {
    std::string game;
    bool hook_installed;
    bool hook_asked;
    bool bridge_asked;
  };
  const Case cases[] = {
      {"gamea", true, true, false},      // catalogue game: the hook only
      {"gamea", false, false, false},    // catalogue game without a hook: no test at all
      {"collab-x", true, true, false},   // in the readiness set: the hook
      {"collab-x", false, false, true},  // in the set, but no hook: its own test
      {"custom-1", true, false, true},   // not in the set: its own test
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game + (c.hook_installed ? " with hook" : " without hook"));
    hook = std::make_shared<ScriptedReadiness>();
    catalogue = std::make_shared<FakeBridge>("gamea");
    collaborator = std::make_shared<FakeBridge>("collab-x");
    custom = std::make_shared<FakeBridge>("custom-1");
    build_router(c.hook_installed);
    hook->refuse(c.game, "compagnon non lancé");
    for (auto& bridge : {catalogue, collaborator, custom}) bridge->set_refusal("Minecraft non configuré");

    DispatchOutcome outcome = run(job_for(c.game));
    auto& bridge = c.game == "gamea" ? catalogue : c.game == "collab-x" ? collaborator : custom;
    EXPECT_EQ(hook->asked().size(), c.hook_asked ? 1u : 0u);
    EXPECT_EQ(bridge->ready_checks(), c.bridge_asked ? 1u : 0u);
    if (c.hook_asked || c.bridge_asked) {
      const std::string text = c.hook_asked ? "compagnon non lancé" : "Minecraft non configuré";
      EXPECT_EQ(outcome, (DispatchOutcome{"msg-1#0", text, false, DispatchStatus::NotReady}));
      EXPECT_TRUE(bridge->calls().empty()) << "a refused job never reaches the bridge";
      EXPECT_EQ(router->last_dispatches().find(c.game)->message, text);
    } else {
      EXPECT_EQ(outcome, (DispatchOutcome{"msg-1#0", "fait", true, DispatchStatus::Applied}));
      EXPECT_EQ(bridge->calls().size(), 1u);
    }
  }
}

TEST_F(DispatchFixture, TheBridgeReceivesEveryFactOfTheJobAndItsAnswerIsRecordedUnchanged) {
  build_router(true);
  DispatchJob job = job_for("custom-1", "7731#2");
  job.context.gift_id = 5655;
  job.context.nick = "Zoé";
  job.context.gift_name = "Rose";
  job.context.diamonds = 1;
  job.action.params = boost::json::parse(R"({"mob":"zombie","n":3})");
  job.count = 4;
  job.created_at = 1'700'000'123;

  DispatchOutcome outcome = run(job, 7);
  EXPECT_TRUE(outcome.ok);
  ASSERT_EQ(custom->calls().size(), 1u);
  BridgeCall expected{job.context, "7731#2", "spawn", router->run_id(), job.action.params, 1'700'000'123, 7, 4, true};
  EXPECT_EQ(custom->calls()[0], expected);
  EXPECT_EQ(router->last_dispatches().find("custom-1")->status, DispatchStatus::Applied);

  auto failing = std::make_shared<FakeBridge>("unknown-action", Answer::NotApplied);
  ASSERT_TRUE(router->register_game_transport("unknown-action", failing, false));
  EXPECT_EQ(run(job_for("unknown-action")),
            (DispatchOutcome{"msg-1#0", "action inconnue", false, DispatchStatus::Unsupported}));
  EXPECT_EQ(router->last_dispatches().find("unknown-action")->status, DispatchStatus::Unsupported);
}

TEST_F(DispatchFixture, AGameWithoutRouteIsNotReadyAndRecordedUnderItsExactId) {
  build_router(true);
  EXPECT_EQ(run(job_for("GameA")),
            (DispatchOutcome{"msg-1#0", "Jeu introuvable ou non configuré : GameA", false, DispatchStatus::NotReady}));
  EXPECT_TRUE(catalogue->calls().empty()) << "ids differing in letter case are different games";
  EXPECT_EQ(router->last_dispatches().find("GameA")->status, DispatchStatus::NotReady);
  EXPECT_FALSE(router->last_dispatches().find("gamea"));
}

TEST_F(DispatchFixture, ARouteReplacedDuringADispatchKeepsTheRunningBridgeAlive) {
  build_router(false);
  auto slow = std::make_shared<FakeBridge>("minecraft", Answer::OnRelease);
  std::weak_ptr<FakeBridge> watch = slow;
  ASSERT_TRUE(router->register_game_transport("minecraft", slow, false));
  auto running = std::async(std::launch::async, [&] { return run(job_for("minecraft")); });
  while (watch.lock()->calls().empty()) std::this_thread::yield();

  ASSERT_TRUE(router->register_game_transport("minecraft", std::make_shared<FakeBridge>("minecraft"), false));
  slow.reset();
  ASSERT_FALSE(watch.expired()) << "the dispatch holds its bridge";
  watch.lock()->release();
  EXPECT_TRUE(running.get().ok);
  EXPECT_TRUE(watch.expired()) << "and lets it go once done";
}

struct TestActionFixture : DispatchFixture {
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();

  TestActionFixture() {
    build_router(false);
    register_orchestrator_commands(table, OrchestratorCommandDeps{router});
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }

  commands::CommandResult call(std::string_view args) {
    return runtime.run_blocking(table.call(ctx, "test_action", boost::json::parse(args)));
  }
};

TEST_F(TestActionFixture, BuildsAnImmediateTestJobWithDefaults) {
  struct Case {
    std::string_view args;
    std::uint32_t count;
    std::string_view params;
  };
  const Case cases[] = {
      {R"({"game":"gamea","action":"spawn"})", 1, "{}"},
      {R"({"game":"gamea","action":"spawn","count":null,"params":null})", 1, "{}"},
      {R"({"game":"gamea","action":"spawn","count":0})", 1, "{}"},
      {R"({"game":"gamea","action":"spawn","count":12,"params":{"mob":"creeper"}})", 12, R"({"mob":"creeper"})"},
  };
  std::set<std::string> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::size_t before = catalogue->calls().size();
    auto reply = call(c.args);
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_EQ(catalogue->calls().size(), before + 1);
    const BridgeCall sent = catalogue->calls().back();
    EXPECT_EQ(sent.count, c.count);
    EXPECT_EQ(json::to_compact(sent.params), c.params);
    EXPECT_EQ(sent.event_context, (MatchContext{.source = "test"}));
    EXPECT_EQ(sent.generation, 0u);
    EXPECT_GT(sent.created_at, 1'600'000'000u);
    EXPECT_EQ(sent.dispatch_id.size(), 36u);
    ids.insert(sent.dispatch_id);
    EXPECT_EQ(json::to_compact(*reply),
              fmt::format(R"({{"ok":true,"id":"{}","status":"applied","message":"fait"}})", sent.dispatch_id));
  }
  EXPECT_EQ(ids.size(), std::size(cases)) << "every test gets a new dispatch id";
}

TEST_F(TestActionFixture, AnUnknownGameAnswersNotReadyAndIsRecorded) {
  auto reply = call(R"({"game":"nope","action":"spawn"})");
  ASSERT_TRUE(reply) << reply.error();
  const auto& object = reply->as_object();
  EXPECT_EQ(object.at("ok"), false);
  EXPECT_EQ(object.at("status"), "not_ready");
  EXPECT_EQ(object.at("message"), "Jeu introuvable ou non configuré : nope");
  EXPECT_EQ(object.at("id").as_string().size(), 36u);
  EXPECT_EQ(router->last_dispatches().find("nope"),
            (LastDispatch{DispatchStatus::NotReady, "Jeu introuvable ou non configuré : nope",
                          router->last_dispatches().find("nope")->at}));
}

TEST_F(TestActionFixture, MissingOrMistypedArgumentsAreRefusedBeforeAnyDispatch) {
  for (std::string_view args :
       {R"({"action":"spawn"})", R"({"game":"gamea"})", R"({"game":"gamea","action":"spawn","count":-1})",
        R"({"game":"gamea","action":"spawn","count":"3"})"}) {
    EXPECT_FALSE(call(args)) << args;
  }
  EXPECT_TRUE(catalogue->calls().empty());
  EXPECT_FALSE(router->last_dispatches().find("gamea"));
}

}  // namespace
}  // namespace trovalen::orchestrator
