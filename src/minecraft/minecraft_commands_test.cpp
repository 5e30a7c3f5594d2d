#include "minecraft/minecraft_commands.h"

#include "async/runtime.h"
#include "commands/command_table.h"
#include "fakes/fake_rcon_server.h"
#include "fakes/fake_servertap_server.h"
#include "fakes/temp_dir.h"
#include "minecraft/link.h"
#include "platform/secret_store.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace trovalen::minecraft {
namespace {

namespace fs = std::filesystem;
using commands::CommandResult;
using commands::Json;
using testing::FakeHttpResponse;
using testing::FakeServerTapServer;
using testing::TempDir;

struct CommandsFixture {
  TempDir dir;
  async::Runtime runtime;
  std::shared_ptr<platform::FileSecretStore> secrets =
      std::make_shared<platform::FileSecretStore>(dir / "secrets" / "credentials");
  std::atomic<int> events{0};
  std::atomic<int> refreshes{0};
  Json last_event;
  std::mutex event_mutex;
  std::vector<std::string> tested_actions;
  commands::CommandTable table;
  std::shared_ptr<MinecraftLink> link;

  explicit CommandsFixture(fs::path data = {}) {
    if (data.empty()) data = dir.path();
    MinecraftLink::Options options;
    options.secrets = secrets;
    options.client_factory = [pool = runtime.blocking_pool()](const MinecraftConfig& config) {
      return build_minecraft_client(config, pool);
    };
    options.notifier = [this](Json payload) {
      std::lock_guard lock(event_mutex);
      last_event = std::move(payload);
      ++events;
    };
    options.refresh_game = [this](const MinecraftLink&) { ++refreshes; };
    link = load_minecraft_link(data, std::move(options)).link;
    TestActionFn test = [this](std::string id) -> boost::asio::awaitable<Json> {
      tested_actions.push_back(id);
      co_return boost::json::parse(
          R"({"ok":false,"id":"","status":"not_ready","message":"Jeu introuvable ou non configuré : minecraft"})");
    };
    register_minecraft_commands(table, MinecraftCommandDeps{link, std::move(test)});
  }

  CommandResult call(std::string_view name, Json args = boost::json::object()) {
    auto ctx = std::make_shared<commands::CommandContext>();
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }
  Json ok(std::string_view name, Json args = boost::json::object()) {
    auto result = call(name, std::move(args));
    EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error());
    return result ? *result : Json();
  }
};

Json parse(std::string_view text) { return boost::json::parse(text); }

TEST(MinecraftCommands, SetConfigDefaultsThePortAndChecksThePlayer) {
  CommandsFixture f;
  Json view = f.ok("minecraft_set_config", parse(R"({"method":"rcon","host":" 10.0.0.5 ","port":0})"));
  EXPECT_EQ(view.at("port"), 25575);
  EXPECT_EQ(view.at("host"), "10.0.0.5");
  EXPECT_EQ(view.at("warning"), "Attention : RCON envoie le mot de passe en clair vers un serveur distant.");
  view = f.ok("minecraft_set_config", parse(R"({"method":"ServerTap","host":"127.0.0.1","player":" Steve_42 "})"));
  EXPECT_EQ(view.at("method"), "servertap");
  EXPECT_EQ(view.at("port"), 4567);
  EXPECT_EQ(view.at("player"), "Steve_42");
  EXPECT_EQ(view.at("configured"), true);
  EXPECT_TRUE(view.at("warning").is_null());
  EXPECT_EQ(f.events, 2);
  EXPECT_EQ(f.refreshes, 2);

  for (std::string bad : {"Steve 42", "Stévé", "abcdefghijklmnopq"}) {
    auto refused = f.call("minecraft_set_config", Json{{"method", "rcon"}, {"host", "127.0.0.1"}, {"player", bad}});
    EXPECT_EQ(refused.error(), "Pseudo Minecraft invalide (lettres, chiffres et _ uniquement, 16 caractères max).");
  }
  EXPECT_EQ(f.call("minecraft_set_config", parse(R"({"method":"ftp","host":"x"})")).error(),
            "Méthode de connexion inconnue (rcon ou servertap).");
  EXPECT_EQ(f.events, 2);
  view = f.ok("minecraft_set_config", parse(R"({"method":"servertap","host":"127.0.0.1","player":"   "})"));
  EXPECT_TRUE(view.at("player").is_null());
}

TEST(MinecraftCommands, SecretIsStoredAwayAndShownOnlyAsAFlag) {
  CommandsFixture f;
  Json view = f.ok("minecraft_set_secret", parse(R"({"secret":"pass word"})"));
  EXPECT_EQ(view.at("secret_set"), true);
  EXPECT_EQ(f.secrets->get(kMinecraftSecretName).value(), "pass word");
  EXPECT_EQ(json::to_compact(f.last_event).find("pass word"), std::string::npos);
  EXPECT_EQ(testing::read_file(f.dir / "minecraft.json").find("pass word"), std::string::npos);
  view = f.ok("minecraft_set_secret");
  EXPECT_EQ(view.at("secret_set"), false);
  EXPECT_EQ(f.secrets->get(kMinecraftSecretName).value(), std::nullopt);
}

TEST(MinecraftCommands, TestReachesTheServerThroughServerTap) {
  CommandsFixture f;
  FakeServerTapServer server("k3y");
  EXPECT_EQ(f.call("minecraft_test").error(), "Minecraft non configuré (pseudo Minecraft manquant).");
  f.ok("minecraft_set_config",
       Json{{"method", "servertap"}, {"host", "127.0.0.1"}, {"port", server.port()}, {"player", "Alex"}});
  f.ok("minecraft_set_secret", parse(R"({"secret":"k3y"})"));
  EXPECT_TRUE(server.commands().empty());

  EXPECT_EQ(f.ok("minecraft_test"), "ran: list");
  server.on_command([](const std::string&) { return FakeHttpResponse::text("\"  \""); });
  EXPECT_EQ(f.ok("minecraft_test"), "Connexion réussie");
  server.on_command([](const std::string&) { return FakeHttpResponse::text("no", 500); });
  EXPECT_EQ(f.call("minecraft_test").error(), "ServerTap a répondu 500");
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"list", "list", "list"}));
}

TEST(MinecraftCommands, TestReachesTheServerThroughRcon) {
  CommandsFixture f;
  testing::FakeRconServer server("pw");
  server.set_handler([](const std::string&) { return testing::FakeRconAnswer::text("There are 0 players online"); });
  f.ok("minecraft_set_config",
       Json{{"method", "rcon"}, {"host", "127.0.0.1"}, {"port", server.port()}, {"player", "Alex"}});
  EXPECT_EQ(f.call("minecraft_test").error(), "Minecraft non configuré (mot de passe RCON manquant).");
  f.ok("minecraft_set_secret", parse(R"({"secret":"wrong"})"));
  EXPECT_EQ(f.call("minecraft_test").error(), "mot de passe RCON refusé");
  f.ok("minecraft_set_secret", parse(R"({"secret":"pw"})"));
  EXPECT_EQ(f.ok("minecraft_test"), "There are 0 players online");
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"list"}));
}

TEST(MinecraftCommands, SavingActions) {
  CommandsFixture f;
  Json stored =
      f.ok("minecraft_save_action", parse(R"({"action":{"name":"Creeper","commands":["/summon creeper ~ ~ ~"]}})"));
  EXPECT_EQ(stored.at("id"), "creeper-2");
  EXPECT_EQ(stored.at("commands").at(0), "summon creeper ~ ~ ~");
  Json list = f.ok("minecraft_list_actions");
  ASSERT_EQ(list.as_array().size(), 21u);
  EXPECT_EQ(list.as_array().back().at("id"), "creeper-2");
  EXPECT_EQ(f.events, 1);
  EXPECT_EQ(f.last_event.at("actions").as_array().size(), 21u);
  EXPECT_TRUE(f.last_event.at("config").is_object());

  f.ok("minecraft_save_action", parse(R"({"action":{"id":"tnt","name":"Big TNT","commands":["say boom"]}})"));
  list = f.ok("minecraft_list_actions");
  EXPECT_EQ(list.as_array().size(), 21u);
  EXPECT_EQ(list.as_array().front().at("name"), "Big TNT");

  EXPECT_EQ(f.call("minecraft_save_action", parse(R"({"action":{"name":"  ","commands":["say x"]}})")).error(),
            "Nom de l'action vide.");
  EXPECT_EQ(f.call("minecraft_delete_action", parse(R"({"id":"TNT"})")).error(), "Action Minecraft introuvable.");
  EXPECT_EQ(f.events, 2);

  // Restoring with every built-in present still writes and announces the list.
  Json restored = f.ok("minecraft_restore_defaults");
  EXPECT_EQ(restored.as_array().size(), 21u);
  EXPECT_EQ(f.events, 3);
  EXPECT_TRUE(fs::exists(f.dir / "minecraft-actions.json"));
  EXPECT_EQ(f.ok("minecraft_delete_action", parse(R"({"id":"tnt"})")).as_array().size(), 20u);
}

TEST(MinecraftCommands, ConcurrentSavesNeverShareAnId) {
  CommandsFixture f;
  auto save = [&] {
    return f.call("minecraft_save_action", parse(R"({"action":{"name":"Pluie de TNT","commands":["say x"]}})"));
  };
  std::thread other([&] { EXPECT_TRUE(save()); });
  EXPECT_TRUE(save());
  other.join();
  Json list = f.ok("minecraft_list_actions");
  std::set<std::string> ids;
  for (const auto& a : list.as_array()) ids.insert(std::string(a.at("id").as_string()));
  EXPECT_EQ(ids.size(), list.as_array().size());
  EXPECT_TRUE(ids.contains("pluie-de-tnt"));
  EXPECT_TRUE(ids.contains("pluie-de-tnt-2"));
}

TEST(MinecraftCommands, AFailedWriteChangesNothing) {
  TempDir blocked;
  testing::write_file(blocked / "not-a-folder", "x");
  CommandsFixture f(blocked / "not-a-folder");
  auto refused = f.call("minecraft_save_action", parse(R"({"action":{"name":"New","commands":["say x"]}})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("Impossible d'enregistrer les actions Minecraft : ", 0), 0u) << refused.error();
  EXPECT_EQ(f.ok("minecraft_list_actions").as_array().size(), 20u);
  auto config = f.call("minecraft_set_config", parse(R"({"method":"servertap","host":"127.0.0.1"})"));
  EXPECT_EQ(config.error().rfind("Impossible d'enregistrer la connexion Minecraft : ", 0), 0u) << config.error();
  EXPECT_EQ(f.ok("minecraft_get_config").at("method"), "rcon");
  EXPECT_EQ(f.events, 0);
}

TEST(MinecraftCommands, TestActionGoesThroughTheRouter) {
  CommandsFixture f;
  Json reply = f.ok("minecraft_test_action", parse(R"({"id":"tnt"})"));
  EXPECT_EQ(reply.at("status"), "not_ready");
  EXPECT_EQ(f.tested_actions, std::vector<std::string>{"tnt"});
}

}  // namespace
}  // namespace trovalen::minecraft
