#include "custom_games/commands.h"

#include "async/runtime.h"
#include "commands/command_table.h"
#include "custom_games/internal/fixture_test.h"
#include "fakes/fake_rcon_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::custom_games {
namespace {

using commands::CommandResult;

class CustomGameCommands : public ::testing::Test, public test::StoreFixture {
 protected:
  async::Runtime runtime;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  std::shared_ptr<CustomGameStore> store;
  async::CancellationToken app_token;

  CustomGameCommands() {
    store = load().store;
    register_custom_game_commands(table, {store, router, app_token});
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }
  ~CustomGameCommands() override {
    runtime.stop_and_join();
    // The transports' console links hold sockets of the runtime: they go before it.
    router.reset();
  }

  CommandResult call(std::string_view name, std::string_view args) {
    return runtime.run_blocking(table.call(ctx, name, json::parse_strict(args).value()));
  }
  Json ok(std::string_view name, std::string_view args) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply) << name << ": " << reply.error();
    return reply ? *reply : Json();
  }
  std::string error(std::string_view name, std::string_view args) {
    auto reply = call(name, args);
    EXPECT_FALSE(reply) << name;
    return reply ? std::string() : reply.error();
  }
  // After a change: exactly one announcement, equal to what the list answers now.
  void expect_one_change() {
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(summaries_json(changes[0]), ok("custom_games_list", "{}"));
    changes.clear();
  }
};

TEST_F(CustomGameCommands, CreateMakesIdsFromNames) {
  scene_ids = {"custom-ancien"};
  const std::pair<const char*, const char*> cases[] = {{"  Mon Jeu!  ", "custom-mon-jeu"},
                                                       {"Éléphant Rose", "custom-elephant-rose"},
                                                       {"***", "custom-jeu"},
                                                       {"***", "custom-jeu-2"},
                                                       {"Ancien", "custom-ancien-2"}};
  for (const auto& [name, id] : cases) {
    Json created = ok("custom_game_create", fmt::format(R"({{"name": "{}"}})", name));
    EXPECT_EQ(created.at("id").as_string(), id);
    expect_one_change();
  }
  EXPECT_EQ(
      ok("custom_game_create", R"({"name": "Mon Jeu!", "exe": "C:\\Jeux\\MonJeu\\monjeu"})").at("exe").as_string(),
      "monjeu.exe");
  Json long_name = ok("custom_game_create", fmt::format(R"({{"name": "{}"}})", std::string(50, 'b')));
  EXPECT_EQ(long_name.at("id").as_string(), "custom-" + std::string(37, 'b'));
  EXPECT_EQ(error("custom_game_create", fmt::format(R"({{"name": "{}"}})", std::string(61, 'b'))),
            "Nom du jeu trop long (60 caractères max).");
  EXPECT_EQ(error("custom_game_create", R"({"name": "x", "exe": "a|b"})"),
            "Nom d'exécutable invalide (exemple : MonJeu.exe).");
  changes.clear();
  for (std::size_t i = store->custom_games_snapshot().size(); i < 50; ++i) ok("custom_game_create", R"({"name": "G"})");
  changes.clear();
  EXPECT_EQ(error("custom_game_create", R"({"name": "G"})"), "Trop de jeux personnalisés (50 max).");
  EXPECT_TRUE(changes.empty());
}

TEST_F(CustomGameCommands, UpdateKeepsTheConnectionAndReportsReaderErrors) {
  ok("custom_game_create", R"({"name": "Jeu"})");
  ok("custom_game_set_rcon_password", R"({"gameId": "custom-jeu", "password": "pw"})");
  changes.clear();
  Json updated = ok("custom_game_update", R"({"game": {"id": "custom-jeu", "name": " Jeu 2 ",
      "rcon": {"host": "autre", "port": 1, "password": "volé"},
      "actions": [{"name": "Saut", "kind": {"type": "key", "binding": "espace"}}]}})");
  expect_one_change();
  EXPECT_EQ(updated.at("name").as_string(), "Jeu 2");
  EXPECT_EQ(updated.at("actions").at(0).at("id").as_string(), "saut");
  EXPECT_EQ(updated.at("actions").at(0).at("kind").at("binding").as_string(), "Espace");
  EXPECT_EQ(updated.at("rcon").at("host").as_string(), "127.0.0.1");
  EXPECT_EQ(secrets->password_of("custom-jeu"), "pw");
  EXPECT_NE(error("custom_game_update", R"({"game": {"id": "custom-jeu", "name": "x", "actions": [{"name": "W",
      "kind": {"type": "webhook", "method": "post", "url": "http://x"}}]}})")
                .find("post"),
            std::string::npos);
  EXPECT_EQ(error("custom_game_update", R"({"game": {"id": "custom-nul", "name": "x"}})"),
            "Jeu personnalisé introuvable.");
  EXPECT_EQ(error("custom_game_update", R"({"game": {"id": "custom-jeu", "name": ""}})"), "Nom du jeu vide.");
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(text().find("pw\""), std::string::npos);
}

TEST_F(CustomGameCommands, ConnectionAndPassword) {
  ok("custom_game_create", R"({"name": "Jeu"})");
  changes.clear();
  // No connection and no password: nothing changes, nothing is announced.
  Json same = ok("custom_game_set_rcon_password", R"({"gameId": "custom-jeu", "password": ""})");
  EXPECT_TRUE(same.at("rcon").is_null());
  EXPECT_TRUE(changes.empty());

  Json created = ok("custom_game_set_rcon_password", R"({"gameId": "custom-jeu", "password": "pw"})");
  expect_one_change();
  EXPECT_EQ(
      json::to_compact(created.at("rcon")),
      R"({"method":"rcon","host":"127.0.0.1","port":25575,"password_set":true,"configured":true,"problem":null})");

  // The same method again keeps the password; another method forgets it.
  ok("custom_game_set_rcon", R"({"gameId": "custom-jeu", "host": "serveur.local", "method": "rcon"})");
  EXPECT_EQ(secrets->password_of("custom-jeu"), "pw");
  Json tap =
      ok("custom_game_set_rcon", R"({"gameId": "custom-jeu", "host": "serveur.local", "method": " ServerTap "})");
  EXPECT_EQ(tap.at("rcon").at("port").to_number<int>(), 4567);
  EXPECT_FALSE(tap.at("rcon").at("password_set").as_bool());
  EXPECT_FALSE(secrets->password_of("custom-jeu"));
  changes.clear();

  EXPECT_EQ(error("custom_game_set_rcon", R"({"gameId": "custom-jeu", "host": "h", "method": "ftp"})"),
            "Méthode de connexion inconnue (rcon ou servertap).");
  EXPECT_EQ(error("custom_game_set_rcon", R"({"gameId": "custom-jeu", "host": "h:1"})"),
            "Adresse du serveur invalide (exemple : 127.0.0.1).");
  EXPECT_EQ(error("custom_game_set_rcon_password", R"({"gameId": "custom-jeu", "password": "a b"})"),
            "Clé ServerTap invalide : caractères ASCII visibles uniquement (pas d'espace ni d'accent).");
  EXPECT_TRUE(changes.empty());

  ok("custom_game_set_rcon_password", R"({"gameId": "custom-jeu", "password": "cle"})");
  EXPECT_EQ(secrets->password_of("custom-jeu"), "cle");
  Json removed = ok("custom_game_set_rcon", R"({"gameId": "custom-jeu", "host": "  "})");
  EXPECT_TRUE(removed.at("rcon").is_null());
  EXPECT_FALSE(secrets->password_of("custom-jeu"));
}

TEST_F(CustomGameCommands, DeleteAnswersTheRemainingGames) {
  ok("custom_game_create", R"({"name": "A"})");
  ok("custom_game_create", R"({"name": "B"})");
  changes.clear();
  Json remaining = ok("custom_game_delete", R"({"id": "custom-a"})");
  expect_one_change();
  ASSERT_EQ(remaining.as_array().size(), 1u);
  EXPECT_EQ(remaining.at(0).at("id").as_string(), "custom-b");
  EXPECT_EQ(error("custom_game_delete", R"({"id": "custom-a"})"), "Jeu personnalisé introuvable.");
}

TEST_F(CustomGameCommands, TestActionsRunThroughTheRouterAndReportTruthfully) {
  testing::FakeRconServer server{"pw"};
  server.set_handler([](const std::string&) { return testing::FakeRconAnswer::text("ok"); });
  ok("custom_game_create", R"({"name": "Jeu"})");
  ok("custom_game_set_rcon",
     fmt::format(R"({{"gameId": "custom-jeu", "host": "127.0.0.1", "port": {}}})", server.port()));
  ok("custom_game_set_rcon_password", R"({"gameId": "custom-jeu", "password": "pw"})");
  ok("custom_game_update", R"({"game": {"id": "custom-jeu", "name": "Jeu",
      "actions": [{"name": "Dire", "kind": {"type": "rcon", "commands": ["say {pseudo} x{quantite}"]}}]}})");

  Json applied = ok("custom_game_test_action", R"({"gameId": "custom-jeu", "actionId": "dire"})");
  EXPECT_TRUE(applied.at("ok").as_bool());
  EXPECT_FALSE(applied.at("id").as_string().empty());
  EXPECT_EQ(applied.at("status").as_string(), "applied");
  EXPECT_EQ(server.commands(), std::vector<std::string>{"say viewer x1"});

  const std::pair<const char*, const char*> refused[] = {
      {R"({"gameId": "custom-jeu", "actionId": "dire", "delayMs": 10001})",
       R"j({"ok":false,"id":"","status":"rejected","message":"Délai trop long (10000 ms max)"})j"},
      {R"({"gameId": "custom-rien", "actionId": "dire"})",
       R"({"ok":false,"id":"","status":"not_ready","message":"Jeu personnalisé introuvable"})"},
  };
  for (const auto& [args, expected] : refused)
    EXPECT_EQ(json::to_compact(ok("custom_game_test_action", args)), expected);
  Json unknown = ok("custom_game_test_action", R"({"gameId": "custom-jeu", "actionId": "Dire", "delayMs": 5})");
  EXPECT_EQ(unknown.at("status").as_string(), "unsupported");
  EXPECT_EQ(unknown.at("message").as_string(), "Action inconnue pour Jeu : Dire");

  app_token.cancel();
  EXPECT_EQ(json::to_compact(
                ok("custom_game_test_action", R"({"gameId": "custom-jeu", "actionId": "dire", "delayMs": 10000})")),
            R"j({"ok":false,"id":"","status":"rejected","message":"action annulée (arrêt de l'application)"})j");
}

TEST_F(CustomGameCommands, TestConsoleCommandsGoThroughTheGamesLink) {
  testing::FakeRconServer server{"pw"};
  server.set_handler([](const std::string& command) {
    return testing::FakeRconAnswer::text(command == "status" ? "  " : " Players: 0 ");
  });
  ok("custom_game_create", R"({"name": "Jeu"})");
  EXPECT_EQ(error("custom_game_test_rcon", R"({"gameId": "custom-jeu"})"), "RCON non configuré pour ce jeu.");
  ok("custom_game_set_rcon",
     fmt::format(R"({{"gameId": "custom-jeu", "host": "127.0.0.1", "port": {}}})", server.port()));
  EXPECT_EQ(error("custom_game_test_rcon", R"({"gameId": "custom-jeu"})"),
            "RCON non configuré pour ce jeu (mot de passe manquant).");
  ok("custom_game_set_rcon_password", R"({"gameId": "custom-jeu", "password": "pw"})");

  EXPECT_EQ(ok("custom_game_test_rcon", R"({"gameId": "custom-jeu", "command": "   "})"), Json("Connexion réussie"));
  EXPECT_EQ(ok("custom_game_test_rcon", R"({"gameId": "custom-jeu", "command": "list"})"), Json(" Players: 0 "));
  EXPECT_EQ(ok("custom_game_test_rcon",
               fmt::format(R"({{"gameId": "custom-jeu", "command": "{}"}})", std::string(1000, 'a'))),
            Json(" Players: 0 "));
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"status", "list", std::string(1000, 'a')}));

  const std::pair<std::string, std::string> refused[] = {
      {R"({"gameId": "custom-jeu", "command": "a\nb"})", "La commande de test tient sur une seule ligne."},
      {fmt::format(R"({{"gameId": "custom-jeu", "command": "{}"}})", std::string(1001, 'a')),
       "Commande de test trop longue."},
      {R"({"gameId": "custom-rien"})", "Jeu personnalisé introuvable."},
  };
  for (const auto& [args, message] : refused) EXPECT_EQ(error("custom_game_test_rcon", args), message) << args;
}

}  // namespace
}  // namespace trovalen::custom_games
