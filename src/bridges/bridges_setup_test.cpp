#include "bridges/bridges_setup.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "bridges/fixtures_test.h"
#include "commands/command_table.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_rcon_server.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "orchestrator/dispatch.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator/orchestrator_setup.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

namespace trovalen::bridges {
namespace {

TEST(BridgesSetup, EveryCatalogueGameGetsTheRouteOfItsTransport) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "srv");
  std::ofstream(dir.path() / "srv" / "pw.txt") << "pw";
  testing::FakeRconServer server("pw");
  testing::FakeHttpServer mod;
  mod.route("GET", "/poke", [](const testing::FakeHttpRequest&) { return testing::FakeHttpResponse::text("ok"); });
  server.set_handler([](const std::string&) { return testing::FakeRconAnswer::text("done"); });
  async::Runtime runtime;
  RecordingUiEvents ui;
  testing::TestStartup start{dir.path(), &runtime, &ui};
  std::vector<catalog::GameCatalog> catalogs = {
      test::catalog_from(fmt::format(R"({{"game": "demorcon", "label": "R", "transport": "rcon",
        "endpoint": {{"host": "localhost", "port": {}, "password_file": "srv/pw.txt"}},
        "actions": [{{"id": "say", "label": "S", "category": "c", "request": {{"commands": ["say hi"]}}}}]}})",
                                     server.port())),
      test::catalog_from(R"({"game": "demokeys", "label": "K", "transport": "keyinput",
        "game_process_names": ["demo.exe"], "actions": [{"id": "jump", "label": "J", "category": "c", "binding": "KEY_space"}]})"),
      test::catalog_from(fmt::format(R"({{"game": "demowebhook", "label": "W", "transport": "webhook",
        "endpoint": {{"base_url": "http://localhost:{}"}},
        "actions": [{{"id": "poke", "label": "P", "category": "c", "request": {{"path": "/poke"}}}}]}})",
                                     mod.port())),
      test::catalog_from(R"({"game": "demonone", "label": "N", "transport": "none", "actions": []})"),
  };
  auto keys = std::make_shared<platform::RecordingKeyInput>();
  keys->set_focused("demo.exe");
  orchestrator::GameRouterOptions options;
  setup_bridges(start.ctx, catalogs, options,
                BridgeSetupOptions{[folder = dir.path()](const std::string&) { return std::optional(folder); }, keys});
  auto router = orchestrator::setup_orchestrator(start.ctx, std::move(options));
  EXPECT_NE(router->static_route("demokeys"), nullptr);
  EXPECT_EQ(router->static_route("demonone"), nullptr);
  auto outcome = runtime.run_blocking(orchestrator::dispatch_now(router, "demorcon", "say", {}, "test", 1));
  EXPECT_EQ(outcome.message, "");
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"say hi"}));
  auto poked = runtime.run_blocking(orchestrator::dispatch_now(router, "demowebhook", "poke", {}, "test", 2));
  EXPECT_TRUE(poked.ok) << poked.message;
  EXPECT_EQ(mod.requests().size(), 2u);

  // The live's road: matched actions through the per-game queues, one report each.
  std::mutex mutex;
  std::vector<DispatchReport> reports;
  {
    orchestrator::Orchestrator queues(runtime.executor(), router, [&](const DispatchReport& r) {
      std::lock_guard lock(mutex);
      reports.push_back(r);
    });
    for (auto [game, action] : std::vector<std::pair<std::string, std::string>>{
             {"demorcon", "say"}, {"demowebhook", "poke"}, {"demokeys", "jump"}}) {
      DispatchJob job;
      job.context.source = "gift";
      job.context.nick = "Zoé";
      job.action = ActionRef{game, action, boost::json::object{}};
      job.count = 2;
      queues.submit_dispatch(std::move(job));
    }
    ASSERT_TRUE(test::wait_until([&] {
      std::lock_guard lock(mutex);
      return reports.size() == 3;
    }));
  }
  for (const auto& r : reports) EXPECT_TRUE(r.ok) << *r.game << ": " << r.message;
  EXPECT_EQ(server.commands().size(), 3u);
  EXPECT_EQ(mod.requests().size(), 4u);
  EXPECT_EQ(keys->events().size(), 4u);
}

}  // namespace
}  // namespace trovalen::bridges
