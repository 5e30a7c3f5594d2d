#include "minecraft/transport.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/ui_events.h"
#include "bridges/rcon_client.h"
#include "catalog/catalog_store.h"
#include "commands/command_table.h"
#include "fakes/fake_rcon_server.h"
#include "fakes/fake_servertap_server.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "minecraft/link.h"
#include "minecraft/minecraft_setup.h"
#include "orchestrator/game_router.h"
#include "orchestrator/orchestrator.h"
#include "platform/secret_store.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace trovalen::minecraft {
namespace {

using commands::Json;
using orchestrator::BridgeCall;
using orchestrator::DispatchOutcome;
using testing::FakeHttpResponse;
using testing::FakeRconAnswer;
using testing::FakeRconServer;
using testing::FakeServerTapServer;

MinecraftAction mc_action(std::string id, std::vector<std::string> commands, std::uint64_t delay_ms = 0) {
  MinecraftAction a;
  a.id = id;
  a.name = id;
  a.commands = std::move(commands);
  a.delay_ms = delay_ms;
  return a;
}

BridgeCall live_call(std::string action_id, std::uint32_t count = 1, std::string source = "gift",
                     std::uint64_t generation = 1) {
  BridgeCall c;
  c.dispatch_id = "d-" + action_id;
  c.action_id = std::move(action_id);
  c.count = count;
  c.generation = generation;
  c.event_context.source = std::move(source);
  c.event_context.nick = "Jean Dupont!";
  return c;
}

// A transport whose snapshot speaks RCON to a local fake server.
struct TransportFixture {
  async::Runtime runtime;
  FakeRconServer server{"pw"};
  async::CancellationToken app;
  std::shared_ptr<MinecraftTransport> transport = std::make_shared<MinecraftTransport>(app);

  std::shared_ptr<LinkClient> rcon_client(std::uint16_t port) {
    return bridges::new_rcon_client("Minecraft", "127.0.0.1", port, "pw", {std::chrono::milliseconds(500)});
  }
  void publish(std::vector<MinecraftAction> actions, std::shared_ptr<LinkClient> client = nullptr) {
    MinecraftSnapshot next;
    next.client = client ? std::move(client) : rcon_client(server.port());
    next.player = "Steve";
    for (auto& a : actions) next.actions.insert_or_assign(a.id, std::move(a));
    transport->publish(std::move(next));
  }
  DispatchOutcome run(const BridgeCall& c) { return runtime.run_blocking(transport->dispatch(c)); }
};

TEST(MinecraftTransport, FillsThePlaceholdersAndRepeatsByTheCount) {
  TransportFixture f;
  f.publish({mc_action("gift", {"give {joueur} diamond {quantite}", "say merci {pseudo} pour {cadeau}"}),
             mc_action("boom", {"summon tnt"}), mc_action("boom", {"summon creeper"})});

  auto done = f.run(live_call("gift", 5));
  EXPECT_TRUE(done.ok) << done.message;
  EXPECT_EQ(done.status, DispatchStatus::Applied);
  EXPECT_EQ(done.dispatch_id, "d-gift");
  // {quantite} in a command: the list runs once with the count written in it.
  EXPECT_EQ(f.server.commands(),
            (std::vector<std::string>{"give Steve diamond 5", "say merci Jean_Dupont pour cadeau"}));

  // Without {quantite} the list runs count times; the later of two actions with one id runs.
  ASSERT_TRUE(f.run(live_call("boom", 3)).ok);
  auto sent = f.server.commands();
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 2, sent.end()),
            (std::vector<std::string>{"summon creeper", "summon creeper", "summon creeper"}));
  // A count of 0 counts as 1.
  ASSERT_TRUE(f.run(live_call("boom", 0)).ok);
  EXPECT_EQ(f.server.commands().size(), 6u);
  EXPECT_EQ(f.transport->reachable(), orchestrator::Reachability::Reachable);
}

TEST(MinecraftTransport, RefusalsAndMissingPieces) {
  TransportFixture f;
  // No client yet: the snapshot made at creation says why.
  auto not_ready = f.run(live_call("x"));
  EXPECT_EQ(not_ready.status, DispatchStatus::NotReady);
  EXPECT_EQ(not_ready.message, "Minecraft non configuré");
  EXPECT_EQ(f.runtime.run_blocking(f.transport->check_ready()), "Minecraft non configuré");

  f.publish({mc_action("bad", {"say {pseudo}", "tp {joueur} ~ ~ ~"}), mc_action("kill", {"kill {joueur}"})});
  EXPECT_EQ(f.runtime.run_blocking(f.transport->check_ready()), std::nullopt);

  auto unknown = f.run(live_call("nope"));
  EXPECT_EQ(unknown.status, DispatchStatus::Unsupported);
  EXPECT_EQ(unknown.message, "Action Minecraft inconnue : nope");

  // The server's own words for a command it did not run make the action a refusal.
  const std::string reply = "  Unknown or incomplete command, see below for error" + std::string(200, '.');
  f.server.set_handler([&](const std::string&) { return FakeRconAnswer::text(reply); });
  auto refused = f.run(live_call("kill"));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.status, DispatchStatus::Rejected);
  EXPECT_EQ(refused.message,
            "commande refusée par le serveur : " + reply.substr(2, 120) + " (après 1 commande(s) envoyée(s))");
}

TEST(MinecraftTransport, ReplyCheck) {
  struct Case {
    std::string reply;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"There are 0 of a max of 20 players online:", std::nullopt},
      {"", std::nullopt},
      {"UNKNOWN COMMAND", "UNKNOWN COMMAND"},
      {" No player was found\n", "No player was found"},
      {"No entity was found", "No entity was found"},
      {"Incorrect argument for command at position 5", "Incorrect argument for command at position 5"},
      {"Could not spread 3 entities", "Could not spread 3 entities"},
      {"é" + std::string(130, 'x') + " unknown command", "é" + std::string(119, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(check_minecraft_reply(c.reply), c.refusal) << c.reply;
}

TEST(MinecraftTransport, UnreachableServerWaitsAndANewClientStartsClean) {
  TransportFixture f;
  std::uint16_t closed_port = 0;
  {
    FakeRconServer gone;
    closed_port = gone.port();
  }
  f.publish({mc_action("kill", {"kill {joueur}"})}, f.rcon_client(closed_port));
  auto down = f.run(live_call("kill"));
  EXPECT_EQ(down.status, DispatchStatus::NotReady);
  EXPECT_NE(down.message.find("serveur Minecraft injoignable"), std::string::npos) << down.message;
  EXPECT_EQ(f.transport->reachable(), orchestrator::Reachability::Unreachable);
  auto waiting = f.run(live_call("kill"));
  EXPECT_EQ(waiting.status, DispatchStatus::NotReady);
  EXPECT_NE(waiting.message.find("nouvel essai dans"), std::string::npos) << waiting.message;

  // New settings give a new client: the pause of the old one does not hold it back.
  f.publish({mc_action("kill", {"kill {joueur}"})});
  EXPECT_EQ(f.transport->reachable(), orchestrator::Reachability::Reachable);
  EXPECT_TRUE(f.run(live_call("kill")).ok);
  EXPECT_EQ(f.server.commands(), (std::vector<std::string>{"kill Steve"}));
}

TEST(MinecraftTransport, RemovalAndOlderLivesCancel) {
  TransportFixture f;
  f.publish({mc_action("kill", {"kill {joueur}"})});
  f.transport->on_zeza_generation(4);
  auto stale = f.run(live_call("kill", 1, "gift", 3));
  EXPECT_EQ(stale.status, DispatchStatus::Rejected);
  EXPECT_EQ(stale.message, "séquence annulée (live arrêté)");
  // A test is tied to no live.
  EXPECT_TRUE(f.run(live_call("kill", 1, "test", 0)).ok);

  f.transport->shutdown();
  for (const char* source : {"gift", "test"}) {
    auto removed = f.run(live_call("kill", 1, source, 4));
    EXPECT_EQ(removed.status, DispatchStatus::Rejected);
    EXPECT_EQ(removed.message, "action annulée (Minecraft retiré)");
  }
  EXPECT_EQ(f.server.commands().size(), 1u);
}

// The whole link as start-up builds it: its commands change the settings, and actions fired by a
// rule through the orchestrator reach the server, over RCON and then over ServerTap.
struct LinkFixture {
  testing::TempDir dir;
  async::Runtime runtime;
  RecordingUiEvents ui;
  std::shared_ptr<orchestrator::GameRouter> router = std::make_shared<orchestrator::GameRouter>();
  std::shared_ptr<catalog::CatalogStore> catalog = std::make_shared<catalog::CatalogStore>();
  testing::TestStartup start{dir.path(), &runtime, &ui,
                             std::make_shared<platform::FileSecretStore>(dir / "secrets" / "credentials")};
  std::shared_ptr<MinecraftLink> link = setup_minecraft(start.ctx, router, catalog);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<DispatchReport> reports;
  orchestrator::Orchestrator orchestrator{runtime.executor(), router, [this](const DispatchReport& r) {
                                            std::lock_guard lock(mutex);
                                            reports.push_back(r);
                                            changed.notify_all();
                                          }};

  Json ok(std::string_view name, Json args = boost::json::object()) {
    auto ctx_ptr = std::make_shared<commands::CommandContext>();
    ctx_ptr->executor = runtime.executor();
    ctx_ptr->blocking = runtime.blocking_pool();
    auto result = runtime.run_blocking(start.table.call(ctx_ptr, name, std::move(args)));
    EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error());
    return result ? *result : Json();
  }

  // A gift rule's match: the viewer, the gift, and the quantity.
  DispatchReport fire(const std::string& action_id, std::uint32_t count) {
    DispatchJob job;
    job.context.source = "gift";
    job.context.nick = "Léa B";
    job.context.gift_name = "Rose";
    job.action = ActionRef{"minecraft", action_id, boost::json::object()};
    job.count = count;
    job.dispatch_id = "job-" + std::to_string(reports.size());
    std::unique_lock lock(mutex);
    const std::size_t before = reports.size();
    lock.unlock();
    orchestrator.submit_dispatch(job);
    lock.lock();
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return reports.size() > before; }));
    return reports.size() > before ? reports.back() : DispatchReport{};
  }
};

TEST(MinecraftLinkTransport, OnlyNewSettingsClearTheLinkHealth) {
  LinkFixture f;
  const auto transport = f.router->lookup_game_transport("minecraft");
  std::uint16_t closed_port = 0;
  {
    FakeRconServer gone;
    closed_port = gone.port();
  }
  f.ok("minecraft_set_config",
       Json{{"method", "rcon"}, {"host", "127.0.0.1"}, {"port", closed_port}, {"player", "Steve"}});
  f.ok("minecraft_set_secret", Json{{"secret", "pw"}});
  EXPECT_EQ(transport->reachable(), orchestrator::Reachability::Reachable);
  EXPECT_EQ(f.fire("creeper", 1).status, DispatchStatus::NotReady);
  EXPECT_EQ(transport->reachable(), orchestrator::Reachability::Unreachable);

  // Saving an action keeps the client, and so the pause after the failure.
  f.ok("minecraft_save_action", boost::json::parse(R"({"action":{"name":"Pluie","commands":["weather rain"]}})"));
  EXPECT_EQ(transport->reachable(), orchestrator::Reachability::Unreachable);
  auto waiting = f.fire("creeper", 1);
  EXPECT_NE(waiting.message.find("nouvel essai dans"), std::string::npos) << waiting.message;

  FakeRconServer server("pw");
  f.ok("minecraft_set_config",
       Json{{"method", "rcon"}, {"host", "127.0.0.1"}, {"port", server.port()}, {"player", "Steve"}});
  EXPECT_EQ(transport->reachable(), orchestrator::Reachability::Reachable);
  EXPECT_TRUE(f.fire("pluie", 1).ok);
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"weather rain"}));
}

TEST(MinecraftLinkTransport, ActionsFiredByRulesReachRconThenServerTap) {
  LinkFixture f;
  ASSERT_NE(f.router->lookup_game_transport("minecraft"), nullptr);
  auto entry = f.catalog->catalog_game_entry("minecraft");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->label, "Minecraft");
  ASSERT_EQ(entry->actions.size(), 20u);
  EXPECT_EQ(entry->actions[0].category, "Actions Minecraft");

  // Not configured yet: the game answers not ready without sending anything.
  auto early = f.fire("creeper", 1);
  EXPECT_EQ(early.status, DispatchStatus::NotReady);
  EXPECT_EQ(early.message, "Minecraft non configuré (pseudo Minecraft manquant)");

  Json saved = f.ok("minecraft_save_action",
                    boost::json::parse(R"({"action":{"name":"Merci","commands":["give {joueur} diamond {quantite}",
                                          "say merci {pseudo} pour {cadeau}"]}})"));
  const std::string id(saved.at("id").as_string());
  EXPECT_EQ(f.catalog->catalog_game_entry("minecraft")->actions.back().id, id);

  FakeRconServer rcon("mot de passe");
  rcon.set_handler([](const std::string& command) { return FakeRconAnswer::text("ok " + command); });
  f.ok("minecraft_set_config",
       Json{{"method", "rcon"}, {"host", "127.0.0.1"}, {"port", rcon.port()}, {"player", "Steve"}});
  f.ok("minecraft_set_secret", Json{{"secret", "mot de passe"}});
  auto by_rcon = f.fire(id, 4);
  EXPECT_TRUE(by_rcon.ok) << by_rcon.message;
  EXPECT_EQ(by_rcon.game, "minecraft");
  EXPECT_EQ(rcon.commands(), (std::vector<std::string>{"give Steve diamond 4", "say merci La_B pour Rose"}));
  EXPECT_EQ(f.ok("minecraft_test"), "ok list");
  Json tested = f.ok("minecraft_test_action", Json{{"id", "creeper"}});
  EXPECT_EQ(tested.at("ok"), true) << json::to_compact(tested);
  EXPECT_EQ(rcon.commands().back(), "execute at Steve run summon creeper ~2 ~ ~");

  FakeServerTapServer tap("k3y");
  f.ok("minecraft_set_config",
       Json{{"method", "servertap"}, {"host", "127.0.0.1"}, {"port", tap.port()}, {"player", "Alex"}});
  f.ok("minecraft_set_secret", Json{{"secret", "k3y"}});
  auto by_tap = f.fire(id, 2);
  EXPECT_TRUE(by_tap.ok) << by_tap.message;
  EXPECT_EQ(tap.commands(), (std::vector<std::string>{"give Alex diamond 2", "say merci La_B pour Rose"}));
  EXPECT_EQ(rcon.commands().size(), 4u);

  // A ServerTap refusal is the action's refusal.
  tap.on_command([](const std::string&) { return FakeHttpResponse::text("no", 403); });
  auto refused = f.fire(id, 1);
  EXPECT_EQ(refused.status, DispatchStatus::Rejected);
  EXPECT_EQ(refused.message, "clé ServerTap refusée");
}

}  // namespace
}  // namespace trovalen::minecraft
