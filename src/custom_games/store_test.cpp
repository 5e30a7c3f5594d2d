#include "custom_games/store.h"

#include "base/jsonfile.h"
#include "custom_games/checks.h"
#include "custom_games/internal/fixture_test.h"
#include "custom_games/scene_import.h"
#include "custom_games/transport.h"
#include "fakes/log_capture.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trovalen::custom_games {
namespace {

using test::StoreFixture;
namespace fs = std::filesystem;

std::string game_json(std::string_view id, std::string_view extra = "") {
  return fmt::format(R"({{"id": "{}", "name": "Jeu {}"{}}})", id, id, extra);
}

std::string with_password(std::string_view id, std::string_view password) {
  return game_json(id, fmt::format(R"(, "rcon": {{"host": "127.0.0.1", "port": 25575, "password": "{}"}})", password));
}

CustomGame rcon_game(std::string id, std::optional<std::string> password) {
  return {
      std::move(id), "Console", std::nullopt, {}, RconSettings{ConnectionMethod::rcon, "127.0.0.1", 25575, password}};
}

TEST(CustomGameStoreLoad, EmptyMissingAndUnreadableFiles) {
  for (const char* content : {static_cast<const char*>(nullptr), "[]"}) {
    StoreFixture f;
    if (content) f.write(content);
    auto loaded = f.load();
    EXPECT_TRUE(loaded.notices.empty());
    EXPECT_TRUE(loaded.store->custom_games_snapshot().empty());
  }
  for (const char* content : {"", R"({"id": "custom-a"})", "[] x"}) {
    StoreFixture f;
    f.write(content);
    testing::write_file(jsonfile::json_backup_path(f.file()), "[" + game_json("custom-bak") + "]");
    auto loaded = f.load();
    ASSERT_EQ(loaded.notices.size(), 1u) << content;
    EXPECT_EQ(loaded.notices[0],
              "Le fichier custom-games.json était illisible : sa version précédente a été reprise (le fichier abîmé "
              "est mis de côté).");
    ASSERT_EQ(loaded.store->custom_games_snapshot().size(), 1u);
    // Written back at once: the damaged file was set aside.
    EXPECT_NE(f.text().find("custom-bak"), std::string::npos);
  }
}

// The games the load cannot take were counted in one line that named none of them, and the next
// save erased them: each is named with its reason, and stays in the file as it was.
TEST(CustomGameStoreLoad, InvalidRepeatedAndSurplusGamesAreNamedAndKeptInTheFile) {
  StoreFixture f;
  std::string text =
      "[" + game_json("custom-a") + "," + game_json("custom-a") + "," +
      R"({"id": "custom-dup", "name": "A", "actions": [], "name": "B"},)" +
      R"({"id": "custom-w", "name": "W", "actions": [{"name": "x", "kind": {"type": "Webhook"}}]},)" +
      R"({"id": "custom-k", "name": "K", "actions": [{"name": "Saut", "kind": {"type": "key", "binding": "a"}}]})";
  for (int i = 0; i < 50; ++i) text += "," + game_json(fmt::format("custom-g{}", i));
  text += "]";
  f.write(text);
  auto loaded = f.load();
  auto games = loaded.store->custom_games_snapshot();
  ASSERT_EQ(games.size(), 50u);
  EXPECT_EQ(games[1].actions[0].id, "saut");
  const auto notice = [](std::string_view game, std::string_view reason) {
    return fmt::format(
        "Jeux personnalisés : le jeu « {} » n'a pas pu être chargé ({}) ; il reste tel quel dans custom-games.json.",
        game, reason);
  };
  ASSERT_EQ(loaded.notices.size(), 5u);
  EXPECT_EQ(loaded.notices[0], notice("Jeu custom-a", "un autre jeu a le même identifiant"));
  EXPECT_THAT(loaded.notices[1], ::testing::StartsWith("Jeux personnalisés : le jeu « B » n'a pas pu être chargé ("));
  EXPECT_THAT(loaded.notices[2], ::testing::StartsWith("Jeux personnalisés : le jeu « W » n'a pas pu être chargé ("));
  EXPECT_EQ(loaded.notices[3], notice("Jeu custom-g48", "plus de 50 jeux"));
  EXPECT_EQ(loaded.notices[4], notice("Jeu custom-g49", "plus de 50 jeux"));
  // Normalisation alone does not rewrite the file.
  EXPECT_EQ(f.text(), text);
  // Every game is registered in the router and the catalogue.
  EXPECT_TRUE(f.router->lookup_game_transport("custom-k"));
  EXPECT_TRUE(f.catalog->catalog_game_entry("custom-k"));

  // Saves write them back, as they were, after the games.
  ASSERT_TRUE(remove_custom_game(*loaded.store, "custom-g0"));
  ASSERT_TRUE(remove_custom_game(*loaded.store, "custom-g1"));
  for (const std::string& kept : {std::string(R"({"id": "custom-dup", "name": "A", "actions": [], "name": "B"})"),
                                  std::string(R"("type": "Webhook")"), game_json("custom-g49")}) {
    EXPECT_NE(f.text().find(kept), std::string::npos) << kept;
    EXPECT_NE(testing::read_file(jsonfile::json_backup_path(f.file())).find(kept), std::string::npos) << kept;
  }
  // Their ids stay taken: a new game never shares one.
  EXPECT_TRUE(taken_game_ids(*loaded.store).contains("custom-g49"));
  EXPECT_TRUE(taken_game_ids(*loaded.store).contains("custom-w"));
  // With room made, the next start takes those it can.
  auto again = f.load();
  EXPECT_EQ(again.store->custom_games_snapshot().size(), 50u);
  EXPECT_TRUE(again.store->custom_game_by_id("custom-g49"));
  EXPECT_EQ(again.notices.size(), 3u);
}

// An older custom-games.json: a game whose web-hook address carries a user name and password,
// accepted before the addresses were checked for them.
constexpr std::string_view kOlderFileWithUserInformation = R"([
  {
    "id": "custom-serveur",
    "name": "Mon serveur",
    "exe": "serveur.exe",
    "actions": [
      {
        "id": "alerte",
        "name": "Alerte",
        "kind": {
          "type": "webhook",
          "method": "GET",
          "url": "https://moi:secret@hooks.exemple.com/alerte?u={pseudo}",
          "body": null
        }
      },
      {
        "id": "saut",
        "name": "Saut",
        "kind": {
          "type": "key",
          "binding": "Espace",
          "hold_ms": 0
        }
      }
    ]
  }
])";

// Such a game was dropped whole at load with one line that named neither it nor the reason, and
// the next two saves erased it from the file and from its backup. It is kept, the refused action
// switched off and named with the reason, and no save loses it.
TEST(CustomGameStoreLoad, AGameWithUserInformationInAWebHookAddressWasDroppedAndErased) {
  StoreFixture f;
  f.write(kOlderFileWithUserInformation);
  auto loaded = f.load();
  ASSERT_EQ(loaded.notices.size(), 1u);
  EXPECT_EQ(loaded.notices[0],
            fmt::format("Jeux personnalisés : l'action « Alerte » du jeu « Mon serveur » est désactivée ({}). "
                        "Modifiez-la pour la réactiver.",
                        kUserInfoRefused));
  auto game = loaded.store->custom_game_by_id("custom-serveur");
  ASSERT_TRUE(game);
  ASSERT_EQ(game->actions.size(), 2u);
  EXPECT_EQ(game->actions[0].switched_off, std::string(kUserInfoRefused));
  EXPECT_EQ(std::get<WebhookAction>(game->actions[0].kind).url,
            "https://moi:secret@hooks.exemple.com/alerte?u={pseudo}");
  EXPECT_FALSE(game->actions[1].switched_off);
  EXPECT_TRUE(f.router->lookup_game_transport("custom-serveur"));

  // Two saves of other changes: the game and its address stay in the file and in its backup.
  ASSERT_TRUE(append_custom_game(*loaded.store, CustomGame{"custom-b", "Jeu B", std::nullopt, {}, std::nullopt}));
  ASSERT_TRUE(remove_custom_game(*loaded.store, "custom-b"));
  for (const fs::path& file : {f.file(), jsonfile::json_backup_path(f.file())})
    EXPECT_NE(testing::read_file(file).find("https://moi:secret@hooks.exemple.com/alerte"), std::string::npos) << file;

  // An edit of the rest of the game leaves the action as it was: still switched off.
  CustomGame renamed = *game;
  for (auto& action : renamed.actions) action.switched_off.reset();  // as a page sends it back
  renamed.name = "Mon serveur 2";
  auto stored = replace_custom_game(*loaded.store, renamed);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_TRUE(stored->actions[0].switched_off);

  // The next start finds it again, switched off again.
  auto again = f.load();
  ASSERT_EQ(again.notices.size(), 1u);
  EXPECT_NE(again.notices[0].find("« Mon serveur 2 »"), std::string::npos);
  EXPECT_TRUE(again.store->custom_game_by_id("custom-serveur")->actions[0].switched_off);

  // Changed to an address the checks take, the action is on again.
  CustomGame mended = *again.store->custom_game_by_id("custom-serveur");
  mended.actions[0] = {"alerte", "Alerte", WebhookAction{WebhookMethod::get, "https://hooks.exemple.com/a", {}}};
  ASSERT_TRUE(replace_custom_game(*again.store, mended));
  EXPECT_FALSE(again.store->custom_game_by_id("custom-serveur")->actions[0].switched_off);
  EXPECT_TRUE(f.load().notices.empty());
}

// A scene shared from such a game would carry the address with its password: a switched-off
// action stays home.
TEST(CustomGameStoreLoad, ASwitchedOffActionIsLeftOutOfASharedScene) {
  StoreFixture f;
  f.write(kOlderFileWithUserInformation);
  auto store = f.load().store;
  boost::json::object document;
  export_scene_custom_game(*store, "custom-serveur", document);
  const std::string shared = json::to_compact(document);
  EXPECT_EQ(shared.find("secret"), std::string::npos) << shared;
  EXPECT_NE(shared.find(R"("id":"saut")"), std::string::npos) << shared;
}

// The checks of a stored game: only the refused action is switched off; what concerns the game
// itself still refuses it.
TEST(CustomGameStoreLoad, StoredGamesSwitchOffOnlyTheRefusedActions) {
  struct Case {
    const char* name;
    CustomAction action;
    std::optional<std::string> switched_off;  // none: the action is taken
  };
  const std::vector<Case> cases = {
      {"address with a user",
       {"w", "W", WebhookAction{WebhookMethod::get, "http://a@b.fr/", {}}},
       std::string(kUserInfoRefused)},
      {"unknown key", {"k", "K", KeyAction{"Touche inconnue", 0}}, std::nullopt},
      {"no command", {"r", "R", RconAction{{}, 0}}, std::string("Ajoutez au moins une commande")},
      {"good address", {"g", "G", WebhookAction{WebhookMethod::get, "http://b.fr/", {}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CustomGame game{"custom-a", "A", std::nullopt, {c.action}, std::nullopt};
    auto checked = validate_stored_custom_game(game);
    ASSERT_TRUE(checked) << checked.error();
    const bool refused = !check_action(c.action);
    EXPECT_EQ(checked->actions[0].switched_off.has_value(), refused);
    if (c.switched_off) {
      EXPECT_EQ(checked->actions[0].switched_off, c.switched_off);
    }
    EXPECT_EQ(validate_custom_game(game).has_value(), !refused);
  }
  CustomGame bad_id{"autre", "A", std::nullopt, {}, std::nullopt};
  EXPECT_FALSE(validate_stored_custom_game(bad_id));
}

TEST(CustomGameStoreLoad, StoreWrittenAndReadAgainGivesTheSameList) {
  StoreFixture f;
  auto store = f.load().store;
  CustomGame game{"custom-a",
                  "A",
                  "a.exe",
                  {{"w", "W", WebhookAction{WebhookMethod::post, "http://x/", std::nullopt}},
                   {"k", "K", KeyAction{"F5", 10}},
                   {"r", "R", RconAction{{"say {pseudo}"}, 5}}},
                  RconSettings{ConnectionMethod::servertap, "h", 4567, std::nullopt}};
  ASSERT_TRUE(append_custom_game(*store, game));
  EXPECT_NE(f.text().find(R"("body": null)"), std::string::npos);
  EXPECT_EQ(f.text().find("imported"), std::string::npos);  // the streamer's own game carries no mark
  auto again = f.load().store->custom_games_snapshot();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], game);

  // A game a scene brought keeps its mark across restarts.
  game.id = "custom-b";
  game.rcon.reset();
  game.imported = true;
  ASSERT_TRUE(add_imported_custom_game(*store, game));
  EXPECT_NE(f.text().find(R"("imported": true)"), std::string::npos);
  EXPECT_TRUE(f.load().store->custom_game_by_id("custom-b")->imported);
}

TEST(CustomGamePasswords, MovedFromTheFileLeaveNoClearCopyBehind) {
  StoreFixture f;
  const std::string original = "[" + with_password("custom-a", "hunter2") + "]";
  f.write(original);
  // An earlier copy set aside, and an older ".bak", both holding the password.
  testing::write_file(jsonfile::json_backup_path(f.file()), original);
  testing::write_file(f.dir / "custom-games.json.bak-1700000000", "[{\"damaged\": \"hunter2\"");
  auto store = f.load().store;
  EXPECT_EQ(f.secrets->password_of("custom-a"), "hunter2");
  EXPECT_EQ(store->custom_game_by_id("custom-a")->rcon->password, "hunter2");
  for (const fs::path& path :
       {f.file(), jsonfile::json_backup_path(f.file()), f.dir / "custom-games.json.bak-1700000000"}) {
    EXPECT_EQ(testing::read_file(path).find("hunter2"), std::string::npos) << path;
  }
  // The next start reads it back from the secret store.
  EXPECT_EQ(f.load().store->custom_game_by_id("custom-a")->rcon->password, "hunter2");
}

TEST(CustomGamePasswords, APasswordTheSecretStoreCannotTakeStaysInTheFileUntilItCan) {
  StoreFixture f;
  f.write("[" + with_password("custom-a", "hunter2") + "]");
  f.secrets->fail_set = true;
  testing::LogCapture logs;
  auto store = f.load().store;
  EXPECT_EQ(store->custom_game_by_id("custom-a")->rcon->password, "hunter2");
  EXPECT_NE(f.text().find("hunter2"), std::string::npos);
  // A change saved while the store still refuses keeps the password where it is.
  auto renamed = *store->custom_game_by_id("custom-a");
  renamed.name = "Autre";
  ASSERT_TRUE(replace_custom_game(*store, renamed));
  EXPECT_NE(f.text().find("hunter2"), std::string::npos);
  // Once the store takes it, it leaves the file and its copies.
  f.secrets->fail_set = false;
  renamed.name = "Encore";
  ASSERT_TRUE(replace_custom_game(*store, renamed));
  EXPECT_EQ(f.secrets->password_of("custom-a"), "hunter2");
  EXPECT_EQ(f.text().find("hunter2"), std::string::npos);
  EXPECT_EQ(testing::read_file(jsonfile::json_backup_path(f.file())).find("hunter2"), std::string::npos);
}

TEST(CustomGamePasswords, ASaveAfterTheSecretStoreCouldNotBeReadNeverDeletesPasswords) {
  StoreFixture f;
  f.secrets->values[password_secret_name("custom-a")] = "hunter2";
  f.write("[" + game_json("custom-a", R"(, "rcon": {"host": "127.0.0.1", "port": 25575})") + "]");
  f.secrets->fail_get = true;
  auto store = f.load().store;
  f.secrets->fail_get = false;
  EXPECT_FALSE(store->custom_game_by_id("custom-a")->rcon->password);
  auto edited = *store->custom_game_by_id("custom-a");
  edited.name = "Renommé";
  ASSERT_TRUE(update_custom_game(*store, *store->custom_game_by_id("custom-a"), edited));
  EXPECT_EQ(f.secrets->password_of("custom-a"), "hunter2");
  // Clearing it on purpose does remove it.
  const auto previous = *store->custom_game_by_id("custom-a");
  ASSERT_TRUE(update_custom_game(*store, previous, previous, {"custom-a"}));
  EXPECT_FALSE(f.secrets->password_of("custom-a"));
}

TEST(CustomGamePasswords, APasswordChangesOnlyOnceTheSaveSucceeded) {
  StoreFixture f;
  auto store = f.load().store;
  ASSERT_TRUE(append_custom_game(*store, rcon_game("custom-a", "ancien")));
  ASSERT_EQ(f.secrets->password_of("custom-a"), "ancien");
  const std::string before = f.text();

  // The file cannot be written: nothing changes, neither the secret nor the list.
  fs::create_directories(f.dir / "custom-games.json.tmp");
  auto failed = replace_custom_game(*store, rcon_game("custom-a", "nouveau"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Impossible d'enregistrer les jeux personnalisés : ")) << failed.error();
  EXPECT_EQ(f.secrets->password_of("custom-a"), "ancien");
  EXPECT_EQ(store->custom_game_by_id("custom-a")->rcon->password, "ancien");
  fs::remove_all(f.dir / "custom-games.json.tmp");

  // The secret store refuses: the file is put back and the old password stays in force.
  CustomGame renamed = rcon_game("custom-a", "nouveau");
  renamed.name = "Nouveau nom";
  f.secrets->fail_set = true;
  failed = replace_custom_game(*store, renamed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "Impossible d'enregistrer les jeux personnalisés : trousseau du système indisponible : coffre fermé");
  EXPECT_EQ(f.text(), before);
  EXPECT_EQ(store->custom_game_by_id("custom-a")->name, "Console");
  f.secrets->fail_set = false;
  ASSERT_TRUE(replace_custom_game(*store, renamed));
  EXPECT_EQ(f.secrets->password_of("custom-a"), "nouveau");
  EXPECT_EQ(f.text().find("nouveau"), std::string::npos);
}

TEST(CustomGameRegistry, RegistrationKeepsTheTransportAndDescribesTheCatalogueEntry) {
  StoreFixture f;
  auto store = f.load().store;
  CustomGame game{"custom-a",
                  "A",
                  std::nullopt,
                  {{"k", "K", KeyAction{"F5", 0}},
                   {"w", "W", WebhookAction{WebhookMethod::get, "http://x/", std::nullopt}},
                   {"r", "R", RconAction{{"say"}, 0}}},
                  std::nullopt};
  ASSERT_TRUE(append_custom_game(*store, game));
  ASSERT_TRUE(register_custom_game_transport(*store, game));
  auto first = store->transport("custom-a");
  auto entry = f.catalog->catalog_game_entry("custom-a").value();
  EXPECT_EQ(entry.label, "A");
  ASSERT_EQ(entry.actions.size(), 3u);
  EXPECT_EQ(entry.actions[0].category, "Touches clavier");
  EXPECT_EQ(entry.actions[1].category, "Webhooks");
  EXPECT_EQ(entry.actions[2].category, "Commandes RCON");
  ASSERT_EQ(entry.actions[0].params.size(), 1u);
  EXPECT_EQ(entry.actions[0].params[0].name, "repetitions");
  EXPECT_EQ(entry.actions[1].params.size(), 1u);
  EXPECT_TRUE(entry.actions[2].params.empty());

  game.name = "B";
  ASSERT_TRUE(register_custom_game_transport(*store, game));
  EXPECT_EQ(store->transport("custom-a"), first);
  EXPECT_EQ(first->snapshot()->name, "B");
  EXPECT_EQ(f.catalog->catalog_game_label("custom-a"), "B");
}

TEST(CustomGameRegistry, RefusedRegistrationsLeaveNothingBehind) {
  StoreFixture f;
  f.router =
      std::make_shared<orchestrator::GameRouter>(orchestrator::GameRouterOptions{{"custom-pris"}, nullptr, nullptr});
  auto store = f.load().store;
  CustomGame game{"custom-pris", "Pris", std::nullopt, {}, std::nullopt};
  auto added = add_imported_custom_game(*store, game);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "Jeu personnalisé refusé : identifiant réservé (custom-pris)");
  EXPECT_FALSE(f.catalog->catalog_game_entry("custom-pris"));
  EXPECT_TRUE(store->custom_games_snapshot().empty());
  EXPECT_EQ(f.text().find("custom-pris"), std::string::npos);
  EXPECT_TRUE(f.changes.empty());

  ASSERT_TRUE(add_imported_custom_game(*store, {"custom-a", "A", std::nullopt, {}, std::nullopt}));
  EXPECT_EQ(add_imported_custom_game(*store, {"custom-a", "A", std::nullopt, {}, std::nullopt}).error(),
            "Le jeu custom-a existe déjà");
  EXPECT_EQ(replace_custom_game(*store, {"custom-zz", "Z", std::nullopt, {}, std::nullopt}).error(),
            "Jeu personnalisé introuvable");
}

TEST(CustomGameRegistry, FiftyGamesAtMost) {
  StoreFixture f;
  auto store = f.load().store;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(append_custom_game(*store, {fmt::format("custom-g{}", i), "G", {}, {}, {}}));
  EXPECT_EQ(add_imported_custom_game(*store, {"custom-de-trop", "G", {}, {}, {}}).error(),
            "Trop de jeux personnalisés (50 max)");
}

TEST(CustomGameRegistry, RemovalShutsTheTransportDownAndForgetsTheGameEverywhere) {
  StoreFixture f;
  auto store = f.load().store;
  ASSERT_TRUE(add_imported_custom_game(*store, rcon_game("custom-a", "pw")));
  auto transport = store->transport("custom-a");
  ASSERT_TRUE(transport);
  ASSERT_TRUE(transport->link());
  f.changes.clear();
  auto remaining = remove_custom_game(*store, "custom-a");
  ASSERT_TRUE(remaining) << remaining.error();
  EXPECT_TRUE(remaining->empty());
  EXPECT_TRUE(transport->token().is_cancelled());
  // Nothing of the game keeps a console connection or opens a new one.
  auto link = transport->link();
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error(), kGameRemovedText);
  EXPECT_FALSE(store->transport("custom-a"));
  EXPECT_FALSE(f.router->lookup_game_transport("custom-a"));
  EXPECT_FALSE(f.catalog->catalog_game_entry("custom-a"));
  EXPECT_FALSE(f.secrets->password_of("custom-a"));
  EXPECT_EQ(f.changes.size(), 1u);
  EXPECT_EQ(remove_custom_game(*store, "custom-a").error(), "Jeu personnalisé introuvable");
}

TEST(CustomGameRegistry, ImportedIdsAvoidScenesAndGames) {
  StoreFixture f;
  f.scene_ids = {"custom-course", "minecraft"};
  auto store = f.load().store;
  EXPECT_EQ(imported_game_id(*store, "course"), "custom-course-2");
  EXPECT_EQ(imported_game_id(*store, "!!"), "custom-jeu");
  ASSERT_TRUE(append_custom_game(*store, {"custom-jeu", "J", {}, {}, {}}));
  EXPECT_EQ(imported_game_id(*store, ""), "custom-jeu-2");
}

}  // namespace
}  // namespace trovalen::custom_games
