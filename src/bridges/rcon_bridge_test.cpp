#include "bridges/rcon_bridge.h"

#include "async/runtime.h"
#include "bridges/fixtures_test.h"
#include "fakes/fake_rcon_server.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

namespace trovalen::bridges {
namespace {

using namespace std::chrono_literals;
using test::call;
using testing::FakeRconAnswer;
using testing::FakeRconServer;

std::string rcon_catalog(std::uint16_t port) {
  return fmt::format(R"({{
  "game": "demorcon", "label": "Démo", "transport": "rcon",
  "endpoint": {{"host": "127.0.0.1", "port": {}, "password_file": "server/rcon.txt"}},
  "actions": [
    {{"id": "hello", "label": "A", "category": "c",
      "request": {{"commands": ["say {{username}} sent {{giftname}} x{{count}}"]}}}},
    {{"id": "three", "label": "B", "category": "c",
      "request": {{"commands": ["give {{username}} diamond", "second", "third"]}}}},
    {{"id": "params", "label": "C", "category": "c",
      "params": [{{"name": "n", "label": "N", "kind": "int", "min": 1, "max": 10}},
                 {{"name": "s", "label": "S", "kind": "string"}},
                 {{"name": "k", "label": "K", "kind": "choice", "choices": [{{"value": "red"}}]}}],
      "request": {{"commands": ["set {{n}} {{s}} {{k}}"]}}}},
    {{"id": "timed", "label": "E", "category": "c",
      "request": {{"commands": ["say a", "delay 200", "say b"]}}}}
  ]
}})",
                     port);
}

struct RconFixture : ::testing::Test {
  testing::TempDir dir;
  FakeRconServer server{"pw"};
  async::Runtime runtime;
  test::Results results;
  async::CancellationToken app;
  std::shared_ptr<RconBridge> bridge;

  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "server");
    std::ofstream(dir.path() / "server" / "rcon.txt") << "pw\n";
    bridge = make(server.port());
  }

  std::shared_ptr<RconBridge> make(std::uint16_t port, RconBridgeTimings timings = {}) {
    timings.step = 1s;
    auto built = rcon_transport_from_catalog(test::catalog_from(rcon_catalog(port)), timings);
    EXPECT_TRUE(built) << built.error();
    auto b = *built;
    b->set_root_token(app);
    b->set_install_lookup([folder = dir.path()](const std::string&) { return std::optional(folder); });
    b->set_emitter(results.emitter);
    b->set_blocking_pool(runtime.blocking_pool());
    return b;
  }

  DispatchOutcome run(const std::shared_ptr<RconBridge>& b, BridgeCall c) {
    auto op = [](std::shared_ptr<RconBridge> b, BridgeCall c) -> boost::asio::awaitable<DispatchOutcome> {
      co_return co_await b->dispatch(c);
    };
    return runtime.run_blocking(op(b, std::move(c)));
  }
  DispatchOutcome run(BridgeCall c) { return run(bridge, std::move(c)); }
};

TEST_F(RconFixture, FillsNamesAndCountOnceWhenTheLineUsesTheQuantity) {
  auto c = call("hello", 0);
  c.event_context.nick = "Zoé Martin!";
  c.event_context.gift_name = "Rose";
  EXPECT_EQ(run(c), (DispatchOutcome{"d-1", "", true, DispatchStatus::Applied}));
  c.count = 3;
  EXPECT_TRUE(run(c).ok);
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"say ZoéMartin sent Rose x1", "say ZoéMartin sent Rose x3"}));
  EXPECT_EQ(bridge->reachable(), orchestrator::Reachability::Reachable);
}

TEST_F(RconFixture, RepeatsLinesAndStopsAtTheFirstRefusal) {
  server.set_handler(
      [](const std::string& c) { return FakeRconAnswer::text(c == "second" ? "Unknown command. Type /help" : "ok"); });
  auto outcome = run(call("three", 3));
  EXPECT_EQ(outcome, (DispatchOutcome{"d-1",
                                      "commande refusée par le serveur: Unknown command. Type /help (après 2 "
                                      "commande(s) envoyée(s))",
                                      false, DispatchStatus::Rejected}));
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"give viewer diamond", "second"}));

  server.set_handler([](const std::string&) { return FakeRconAnswer::text("ok"); });
  EXPECT_EQ(run(call("three", 2)).message, "");
  EXPECT_EQ(server.commands().size(), 8u);

  // A repetition starts only inside the window; the cap of 100000 repetitions shows in the message.
  auto narrow = make(server.port(), RconBridgeTimings{.repetition_window = 0s});
  auto cut = run(narrow, call("three", 150000));
  EXPECT_EQ(cut.message, "interrompu après 1/100000 répétitions");
  EXPECT_FALSE(cut.ok) << "a run cut short is never applied";
}

TEST_F(RconFixture, RefusesBadValuesBeforeAnyConnection) {
  auto c = call("params");
  c.params = boost::json::object{{"n", "12.6"}, {"s", "a b:c/d"}, {"k", "red"}};
  EXPECT_TRUE(run(c).ok);
  EXPECT_EQ(server.commands().back(), "set 10 ab:cd red");
  std::size_t connections = server.connections();
  c.params = boost::json::object{{"n", "abc"}, {"s", "x"}, {"k", "red"}};
  EXPECT_EQ(run(c), (DispatchOutcome{"d-1", "paramètre n invalide", false, DispatchStatus::Rejected}));
  c.params = boost::json::object{{"n", 2}, {"s", "x"}, {"k", "blue"}};
  EXPECT_EQ(run(c).message, "paramètre k invalide");
  EXPECT_EQ(run(call("plain")),
            (DispatchOutcome{"d-1", "aucune commande RCON pour l'action plain", false, DispatchStatus::Unsupported}));
  EXPECT_EQ(server.connections(), connections);
}

TEST_F(RconFixture, UnreachableServerTripsTheBackOff) {
  std::uint16_t free_port = 0;
  {
    FakeRconServer gone;
    free_port = gone.port();
  }
  auto b = make(free_port);
  EXPECT_EQ(run(b, call("hello")),
            (DispatchOutcome{"d-1", "serveur RCON injoignable (connexion refusée)", false, DispatchStatus::NotReady}));
  EXPECT_EQ(run(b, call("hello")),
            (DispatchOutcome{"d-1", "mod injoignable (nouvel essai dans 5 s)", false, DispatchStatus::NotReady}));
  EXPECT_EQ(b->reachable(), orchestrator::Reachability::Unreachable);

  b->set_install_lookup([](const std::string&) { return std::optional<std::filesystem::path>(); });
  auto fresh = make(server.port());
  fresh->set_install_lookup([](const std::string&) { return std::optional<std::filesystem::path>(); });
  EXPECT_EQ(run(fresh, call("hello")).message, "serveur non installé ou introuvable");
  server.set_password("other");
  EXPECT_EQ(run(call("hello")), (DispatchOutcome{"d-1", "mot de passe RCON refusé", false, DispatchStatus::Rejected}));
}

TEST_F(RconFixture, TimedSequenceFinishesInTheBackground) {
  auto outcome = run(call("timed"));
  EXPECT_EQ(outcome, (DispatchOutcome{"d-1", "séquence en cours (2 étapes restantes)", true, DispatchStatus::Queued}));
  EXPECT_EQ(run(call("timed", 1, "test")).message, "séquence déjà en cours");
  auto result = results.result(0);
  EXPECT_EQ(result.at("status").as_string(), "applied");
  EXPECT_EQ(result.at("message").as_string(), "séquence terminée");
  EXPECT_EQ(result.at("id").as_string(), "d-1");
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"say a", "say b"}));
  EXPECT_EQ(results.last->find("demorcon")->message, "séquence terminée");
  // Once it ended, the same action is accepted again.
  EXPECT_TRUE(test::wait_until([&] { return run(call("timed")).status == DispatchStatus::Queued; }));
}

TEST_F(RconFixture, LiveStopEndsLiveWorkAndSparesTests) {
  EXPECT_EQ(run(call("timed", 1, "gift", 1)).status, DispatchStatus::Queued);
  bridge->on_zeza_generation(2);
  auto result = results.result(0);
  EXPECT_EQ(result.at("status").as_string(), "rejected");
  EXPECT_EQ(result.at("message").as_string(), "séquence annulée (live arrêté)");
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"say a"}));

  std::size_t connections = server.connections();
  EXPECT_EQ(run(call("hello", 1, "gift", 1)),
            (DispatchOutcome{"d-1", "séquence annulée (live arrêté)", false, DispatchStatus::Rejected}));
  EXPECT_EQ(server.connections(), connections);
  EXPECT_TRUE(run(call("hello", 1, "test", 1)).ok);

  // The application's exit ends a tail silently.
  ASSERT_TRUE(test::wait_until([&] { return run(call("timed", 1, "test")).status == DispatchStatus::Queued; }));
  app.cancel();
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(results.events().size(), 1u);
}

TEST(RconConstruction, RefusesWhatTheCatalogueRulesRefuse) {
  auto catalog = test::catalog_from(rcon_catalog(25575));
  catalog.endpoint->password_file.reset();
  EXPECT_EQ(rcon_transport_from_catalog(catalog).error(), "demorcon: rcon password_file missing");
}

}  // namespace
}  // namespace trovalen::bridges
