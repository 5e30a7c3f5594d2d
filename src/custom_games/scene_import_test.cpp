#include "custom_games/scene_import.h"

#include "base/clock.h"
#include "custom_games/checks.h"
#include "custom_games/internal/fixture_test.h"
#include "custom_games/webhook_hosts.h"
#include "presets/scene_store.h"
#include "webhook_address/address.h"

#include <boost/json/value_from.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::custom_games {
namespace {

namespace ip = boost::asio::ip;
using webhook_address::webhook_host_label;

TEST(ImportedWebhookAddresses, AddressTable) {
  struct Case {
    const char* url;
    const char* label;
    bool refused;  // local network
  };
  const Case cases[] = {
      {"http://192.168.1.20:8080/x", "192.168.1.20:8080", true},
      {"http://10.0.0.5/", "10.0.0.5", true},
      {"http://172.16.0.1/", "172.16.0.1", true},
      {"http://172.31.255.255/", "172.31.255.255", true},
      {"http://172.32.0.1/", "172.32.0.1", false},
      {"http://169.254.1.1/", "169.254.1.1", true},
      {"http://0.0.0.0/", "0.0.0.0", true},
      {"http://100.64.0.1/", "100.64.0.1", true},
      {"http://100.127.255.255/", "100.127.255.255", true},
      {"http://100.128.0.1/", "100.128.0.1", false},
      {"http://224.0.0.1/", "224.0.0.1", true},
      {"http://239.255.255.250/", "239.255.255.250", true},
      {"http://[fd12::1]/", "[fd12::1]", true},
      {"http://[fe80::1]/", "[fe80::1]", true},
      {"http://[fec0::1]/", "[fec0::1]", true},
      {"http://[::]/", "[::]", true},
      {"http://[::ffff:10.1.2.3]/", "[::ffff:10.1.2.3]", true},
      {"http://[::10.1.2.3]/", "[::10.1.2.3]", true},
      {"http://[64:ff9b::a01:203]/", "[64:ff9b::a01:203]", true},
      {"http://[2002:a01:203::1]/", "[2002:a01:203::1]", true},
      {"http://[ff02::1]/", "[ff02::1]", true},
      {"http://[2001:db8::1]/", "[2001:db8::1]", false},
      {"http://127.0.0.2/", "127.0.0.2", false},
      {"http://[::1]:8080/", "[::1]:8080", false},
      {"http://[::ffff:127.0.0.1]/", "[::ffff:127.0.0.1]", false},
      {"http://LocalHost./", "localhost.", false},
      {"https://exemple.fr:443/{pseudo}", "exemple.fr", false},
      {"https://exemple.fr:8443/", "exemple.fr:8443", false},
      {"http://intranet.local/", "intranet.local", false},  // a name: judged when it is resolved
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webhook_host_label(c.url), c.label) << c.url;
    auto checked = check_imported_webhook_url(c.url);
    EXPECT_EQ(!checked, c.refused) << c.url;
    if (!checked) {
      EXPECT_EQ(checked.error(), fmt::format("adresse du réseau local refusée dans une scène importée ({})", c.label));
    }
  }
  for (const char* url : {"http://localhost/", "http://LOCALHOST./", "http://127.0.0.2/", "http://[::1]/",
                          "http://[::ffff:127.0.0.1]/"}) {
    EXPECT_TRUE(is_loopback_webhook_host(webhook_host(url).value())) << url;
  }
  EXPECT_FALSE(is_loopback_webhook_host(webhook_host("http://localhost.exemple.fr/").value()));
  // What a name resolves to is judged by the same table when a request is sent.
  EXPECT_EQ(classify_ip_address(ip::make_address("10.1.2.3")), AddressClass::local_network);
  EXPECT_EQ(classify_ip_address(ip::make_address("127.0.0.1")), AddressClass::loopback);
  EXPECT_EQ(classify_ip_address(ip::make_address("93.184.216.34")), AddressClass::other);
}

TEST(ImportedWebhookAddresses, HostsToConfirmIncludeLoopbackOnceEach) {
  auto hook = [](std::string url) {
    return CustomAction{{}, "W", WebhookAction{WebhookMethod::get, std::move(url), std::nullopt}};
  };
  const std::vector<CustomAction> actions = {hook("http://b.fr/1"),          hook("http://a.fr/"),
                                             hook("http://b.fr/2"),          hook("http://b.fr:81/"),
                                             hook("http://127.0.0.1:9000/"), CustomAction{{}, "K", KeyAction{"F5", 0}}};
  EXPECT_EQ(webhook_hosts_to_confirm(actions), (std::vector<std::string>{"127.0.0.1:9000", "a.fr", "b.fr", "b.fr:81"}));
}

constexpr std::string_view kHookGame =
    R"({"id": "custom-course", "name": "Course", "actions": [
        {"id": "turbo", "name": "Turbo", "kind": {"type": "webhook", "method": "GET", "url": "https://jeu.exemple.fr/turbo?qui={pseudo}"}},
        {"id": "saut", "name": "Saut", "kind": {"type": "key", "binding": "Espace"}},
        {"id": "say", "name": "Dire", "kind": {"type": "rcon", "commands": ["say {pseudo}"]}}],
        "rcon": {"host": "1.2.3.4", "port": 25575, "password": "volé"}})";

// What the user confirms for kHookGame's key and console actions.
const std::vector<std::string> kHookGameActions = {
    "« Saut » appuie sur Espace (aucun programme indiqué : jamais envoyée)",
    "« Dire » envoie à la console du jeu : say {pseudo}"};

std::string scene(std::string_view game, std::string_view definition = "", std::string_view name = "Scène") {
  std::string text = fmt::format(
      R"({{"format":"trovalen-scene","version":1,"scene":{{"name":"{}","game":"{}","rules":[{{"id":"r","name":"R","enabled":true,)"
      R"("trigger":{{"kind":"follow"}},"actions":[{{"game":"{}","action_id":"turbo","params":{{}}}}],)"
      R"("options":{{"cooldown_ms":0,"per_user_cooldown_ms":0,"count_mode":"scale"}}}}]}})",
      name, game, game);
  if (!definition.empty()) text += fmt::format(R"(,"custom_game":{})", definition);
  return text + "}";
}

std::string definition_as(std::string_view id, std::string_view name = "Course") {
  std::string text(kHookGame);
  text.replace(text.find("custom-course"), 13, id);
  text.replace(text.find("\"Course\""), 8, fmt::format("\"{}\"", name));
  return text;
}

class SceneImport : public ::testing::Test, public test::StoreFixture {
 protected:
  ManualClock clock{1'700'000'000'000};
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<CustomGameStore> store;
  SceneImportDeps deps;

  SceneImport() {
    presets::SceneStoreParts parts;
    parts.path = dir / "presets.json";
    parts.catalog_store = catalog;
    scenes = std::make_shared<presets::SceneStore>(std::move(parts), presets::PresetsFile{});
    store = load().store;
    deps = {scenes, catalog, store, std::shared_ptr<const Clock>(&clock, [](const Clock*) {})};
  }

  std::expected<presets::ImportedPreset, std::string> import(const std::string& text,
                                                             std::vector<std::string> accepted = {},
                                                             std::vector<std::string> actions = {}) {
    return import_scene_custom_games(deps, text, {std::move(accepted), std::move(actions)});
  }
  CustomGame local(std::string_view definition) {
    auto game = validate_custom_game(without_rcon(read_custom_game(json::parse_strict(definition).value()).value()));
    EXPECT_TRUE(game) << game.error();
    EXPECT_TRUE(add_imported_custom_game(*store, *game));
    return *game;
  }
  std::vector<std::string> scene_games() {
    std::vector<std::string> out;
    for (const auto& p : scenes->presets_snapshot().presets) out.push_back(p.game);
    return out;
  }
};

TEST_F(SceneImport, ANewGameNeedsItsHostsConfirmedAndComesWithNotes) {
  const std::string text = scene("custom-course", kHookGame);
  EXPECT_EQ(import(text).error(), R"(CONFIRMER_WEBHOOKS:["jeu.exemple.fr"])");
  EXPECT_EQ(import(text, {"autre.fr"}).error(), R"(CONFIRMER_WEBHOOKS:["jeu.exemple.fr"])");
  EXPECT_TRUE(store->custom_games_snapshot().empty());
  // Then its key and console actions: they act on this PC as surely as web hooks send data.
  EXPECT_EQ(import(text, {"JEU.Exemple.fr", "autre.fr"}).error(),
            R"x(CONFIRMER_ACTIONS:["« Saut » appuie sur Espace (aucun programme indiqué : jamais envoyée)",)x"
            R"x("« Dire » envoie à la console du jeu : say {pseudo}"])x");
  EXPECT_TRUE(store->custom_games_snapshot().empty());
  auto imported = import(text, {"JEU.Exemple.fr", "autre.fr"}, kHookGameActions);
  ASSERT_TRUE(imported) << imported.error();
  auto added = store->custom_game_by_id("custom-course");
  ASSERT_TRUE(added);
  EXPECT_FALSE(added->rcon);     // a connection that a file carries is never taken
  EXPECT_TRUE(added->imported);  // its web hooks' connections are checked at every send
  EXPECT_FALSE(secrets->password_of("custom-course"));
  EXPECT_EQ(
      imported->notes,
      (std::vector<std::string>{
          "Jeu « Course » : l'action « Turbo » envoie une requête à jeu.exemple.fr (vérifiez cette adresse avant "
          "d'activer la scène).",
          "Jeu « Course » : l'action « Saut » appuie sur la touche Espace (vérifiez-la avant d'activer la scène).",
          "Jeu « Course » : l'action « Dire » envoie à la console du jeu : say {pseudo} (vérifiez ces commandes "
          "avant d'activer la scène)."}));
  EXPECT_EQ(scene_games(), std::vector<std::string>{"custom-course"});
}

TEST_F(SceneImport, LoopbackHooksNeedConsentAndLocalNetworkHooksAreRefused) {
  std::string loopback = definition_as("custom-course");
  loopback.replace(loopback.find("https://jeu.exemple.fr"), 22, "http://127.0.0.1:8080");
  EXPECT_EQ(import(scene("custom-course", loopback)).error(), R"(CONFIRMER_WEBHOOKS:["127.0.0.1:8080"])");

  std::string lan = definition_as("custom-course");
  lan.replace(lan.find("https://jeu.exemple.fr"), 22, "http://192.168.1.20:8080");
  EXPECT_EQ(import(scene("custom-course", lan), {"192.168.1.20:8080"}).error(),
            "Jeu personnalisé non importé : action « Turbo » : adresse du réseau local refusée dans une scène importée "
            "(192.168.1.20:8080)");
  // Checked before it is compared: even the receiver's own game is refused so.
  EXPECT_TRUE(store->custom_games_snapshot().empty());
}

// An address written "example.com@127.0.0.1" showed the reader example.com while it called
// 127.0.0.1 with credentials: such a game is refused, and a note names the host a hook really calls.
TEST_F(SceneImport, UserInfoFaultAHookWithCredentialsIsRefusedAndNotesShowTheRealHost) {
  std::string disguised = definition_as("custom-course");
  disguised.replace(disguised.find("https://jeu.exemple.fr"), 22, "http://jeu.exemple.fr@127.0.0.1:9");
  EXPECT_EQ(import(scene("custom-course", disguised), {"127.0.0.1:9", "jeu.exemple.fr"}).error(),
            fmt::format("Jeu personnalisé non importé : Turbo : {}", kUserInfoRefused));
  EXPECT_TRUE(store->custom_games_snapshot().empty());

  CustomGame game =
      *validate_custom_game(without_rcon(read_custom_game(json::parse_strict(kHookGame).value()).value()));
  std::get<WebhookAction>(game.actions.at(0).kind).url = "HTTPS://Jeu.Exemple.FR:443/turbo";
  EXPECT_EQ(imported_game_notes(game).at(0),
            "Jeu « Course » : l'action « Turbo » envoie une requête à jeu.exemple.fr (vérifiez cette adresse avant "
            "d'activer la scène).");
}

// An imported game's key action that named no program pressed Alt+F4 into another window: the
// import asked consent for web-hook hosts only. Key and console actions are confirmed too, before
// anything is stored, each named with what it does; a game with neither needs no such consent.
TEST_F(SceneImport, ConsentFaultKeyAndConsoleActionsAreConfirmedBeforeAnythingIsStored) {
  const std::string keys = R"({"id": "custom-touches", "name": "Touches", "exe": "/opt/jeux/MonJeu", "actions": [
      {"id": "turbo", "name": "Fermer", "kind": {"type": "key", "binding": "Alt+F4"}},
      {"id": "dire", "name": "Dire", "kind": {"type": "rcon", "commands": ["say {pseudo}", "kill @a"]}}]})";
  const std::string text = scene("custom-touches", keys);
  const std::vector<std::string> asked = {"« Fermer » appuie sur Alt+F4 dans MonJeu.exe",
                                          "« Dire » envoie à la console du jeu : say {pseudo} ; kill @a"};
  struct Case {
    std::vector<std::string> accepted;
    bool imports;
  };
  const Case cases[] = {
      {{}, false},
      {{asked.at(0)}, false},                                                 // every action, not some
      {{"« Fermer » appuie sur Alt+F4 dans Autre.exe", asked.at(1)}, false},  // what was shown, exactly
      {{asked.at(1), "autre chose", asked.at(0)}, true},
  };
  for (const Case& c : cases) {
    auto result = import(text, {}, c.accepted);
    if (!c.imports) {
      EXPECT_EQ(result.error(), "CONFIRMER_ACTIONS:" + json::to_compact(boost::json::value_from(asked)));
      EXPECT_TRUE(store->custom_games_snapshot().empty());
      EXPECT_TRUE(scene_games().empty());
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(store->custom_game_by_id("custom-touches")->exe, "MonJeu.exe");
  }
  // The same game again is the receiver's own now: nothing more to confirm.
  EXPECT_TRUE(import(text));
  // Web hooks alone ask for hosts only.
  const std::string hooks_only =
      R"({"id": "custom-hooks", "name": "Hooks", "actions": [{"id": "turbo", "name": "Turbo", "kind": {"type": "webhook", "method": "GET", "url": "https://jeu.exemple.fr/t"}}]})";
  EXPECT_TRUE(import(scene("custom-hooks", hooks_only), {"jeu.exemple.fr"}));
}

TEST_F(SceneImport, TheReceiversGamesAreUsedWhenTheyAreTheSame) {
  // Same game under the same id: no confirmation, no notes, nothing added.
  local(kHookGame);
  auto same = import(scene("custom-course", kHookGame));
  ASSERT_TRUE(same) << same.error();
  EXPECT_TRUE(same->notes.empty());
  EXPECT_FALSE(store->custom_game_by_id("custom-course")->imported);  // the receiver's own game stays theirs
  // No definition at all: the local game is used.
  ASSERT_TRUE(import(scene("custom-course")));
  // Without the local game and without a definition: refused.
  EXPECT_EQ(import(scene("custom-absent")).error(),
            "Jeu personnalisé introuvable : custom-absent (le fichier ne contient pas sa définition)");
  EXPECT_EQ(import(scene("custom-course", definition_as("custom-autre"))).error(),
            "Définition du jeu personnalisé incohérente avec la scène");
  EXPECT_EQ(import(scene("custom-course", R"({"id": "custom-course"})")).error(),
            "Définition du jeu personnalisé illisible");
  EXPECT_EQ(store->custom_games_snapshot().size(), 1u);
}

TEST_F(SceneImport, ADifferentDefinitionIsRetargeted) {
  local(definition_as("custom-course", "Ma course"));
  local(definition_as("custom-pareil"));
  // Equal to another local game: the scene is rewritten to that game.
  auto reused = import(scene("custom-course", kHookGame));
  ASSERT_TRUE(reused) << reused.error();
  EXPECT_TRUE(reused->notes.empty());
  EXPECT_EQ(scene_games().back(), "custom-pareil");
  EXPECT_EQ(scenes->presets_snapshot().presets.back().rules.at(0).actions.at(0).game, "custom-pareil");

  // Equal to none: added under a fresh id once its hosts are confirmed.
  const std::string other = scene("custom-course", definition_as("custom-course", "Autre course"));
  EXPECT_EQ(import(other).error(), R"(CONFIRMER_WEBHOOKS:["jeu.exemple.fr"])");
  auto added = import(other, {"jeu.exemple.fr"}, kHookGameActions);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(scene_games().back(), "custom-course-2");
  EXPECT_EQ(store->custom_game_by_id("custom-course-2")->name, "Autre course");
  EXPECT_EQ(store->custom_game_by_id("custom-course")->name, "Ma course");
  EXPECT_EQ(added->notes.size(), 3u);
}

TEST_F(SceneImport, AFailedSceneImportTakesTheAddedGameBack) {
  auto failed = import(scene("custom-course", kHookGame, ""), {"jeu.exemple.fr"}, kHookGameActions);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().starts_with("CONFIRMER_")) << failed.error();
  EXPECT_TRUE(store->custom_games_snapshot().empty());
  EXPECT_FALSE(router->lookup_game_transport("custom-course"));
  EXPECT_EQ(text().find("custom-course"), std::string::npos);
}

TEST_F(SceneImport, MinecraftScenesNeedTheirActions) {
  const auto minecraft_scene = [](std::vector<std::string> ids) {
    std::string actions;
    for (const auto& id : ids) {
      actions +=
          fmt::format(R"({}{{"game":"minecraft","action_id":"{}","params":{{}}}})", actions.empty() ? "" : ",", id);
    }
    return fmt::format(
        R"({{"format":"trovalen-scene","version":1,"scene":{{"name":"M","game":"minecraft","rules":[{{"id":"r","name":"R",)"
        R"("enabled":true,"trigger":{{"kind":"follow"}},"actions":[{}],"options":{{"cooldown_ms":0,"per_user_cooldown_ms":0,)"
        R"("count_mode":"scale"}}}}]}}}})",
        actions);
  };
  catalog::GameCatalog mc;
  mc.game = "minecraft";
  mc.label = "Minecraft";
  mc.actions.push_back(catalog::ActionDef{.id = "tnt", .label = "TNT", .category = "c"});
  ASSERT_TRUE(catalog->register_catalog_game(mc));
  EXPECT_EQ(import(minecraft_scene({"zombie", "tnt", "creeper", "zombie"})).error(),
            "Actions Minecraft absentes de la bibliothèque : zombie, creeper. Créez-les (ou restaurez les actions de "
            "base) puis importez à nouveau.");
  EXPECT_TRUE(import(minecraft_scene({"tnt"})));
  EXPECT_EQ(import(R"({"scene": {"game": "g", "rules": [{"actions": [{"game": 1, "action_id": "a"}]}]}})").error(),
            "Fichier de scène illisible");
}

}  // namespace
}  // namespace trovalen::custom_games
