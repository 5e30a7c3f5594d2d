#include "mod_settings/mod_settings_commands.h"

#include "async/runtime.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "commands/command_table.h"
#include "fakes/fake_mod_server.h"
#include "fakes/temp_dir.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::mod_settings {
namespace {

using catalog::Choice;
using catalog::GameCatalog;
using catalog::GameTransport;
using catalog::SettingDef;
using catalog::SettingKind;
using catalog::SettingsDef;
using catalog::SettingsFormat;
using testing::FakeHttpResponse;
using testing::FakeModServer;

GameCatalog web_game(std::string id, std::string base_url, SettingsDef settings) {
  GameCatalog entry{.game = std::move(id), .label = "Démo", .transport = GameTransport::webhook};
  entry.endpoint = catalog::Endpoint{.base_url = std::move(base_url)};
  entry.settings = std::move(settings);
  return entry;
}

std::vector<SettingDef> web_items() {
  return {
      SettingDef{.key = "vol",
                 .label = "Volume",
                 .kind = SettingKind::int_,
                 .field = "volume",
                 .read = "state.volume",
                 .min = 0,
                 .max = 10},
      SettingDef{.key = "night", .label = "Nuit", .kind = SettingKind::bool_, .read = "state.night"},
      SettingDef{
          .key = "music", .label = "Musique", .kind = SettingKind::bool_, .read = "music", .read_path = "/music"},
      SettingDef{.key = "mode",
                 .label = "Mode",
                 .kind = SettingKind::choice,
                 .choices = {Choice{.value = "easy"}, Choice{.value = "hard"}}},
      SettingDef{.key = "name", .label = "Nom", .kind = SettingKind::text},
      SettingDef{.key = "press", .label = "Bouton", .kind = SettingKind::button},
  };
}

struct ModSettingsCommandsTest : ::testing::Test {
  async::Runtime runtime;
  FakeModServer mod;
  testing::TempDir dir;
  std::shared_ptr<std::vector<GameCatalog>> builtin = std::make_shared<std::vector<GameCatalog>>();
  std::shared_ptr<catalog::CatalogStore> catalogs = std::make_shared<catalog::CatalogStore>();
  std::shared_ptr<ModSettingsStore> store;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  // RCON: the install folder the mods service would find, the exchanges made and their answer.
  std::optional<std::filesystem::path> folder;
  std::vector<std::string> rcon_sent;
  std::expected<std::string, RconExchangeFailure> rcon_answer = std::string("");

  ModSettingsCommandsTest() {
    store = std::make_shared<ModSettingsStore>(dir / "mod_settings.json", RememberedGames{});
    builtin->push_back(web_game("webq", mod.base_url(),
                                SettingsDef{.read_path = "/state", .write_path = "/set", .items = web_items()}));
    builtin->push_back(web_game(
        "webp", mod.base_url(),
        SettingsDef{.format = SettingsFormat::path, .write_template = "/set/{key}/{value}", .items = web_items()}));
    builtin->push_back(web_game("webj", mod.base_url(),
                                SettingsDef{.format = SettingsFormat::json,
                                            .write_path = "/json",
                                            .method = catalog::SettingsMethod::put,
                                            .items = web_items()}));
    GameCatalog server{.game = "srv", .label = "Serveur", .transport = GameTransport::rcon};
    server.endpoint = catalog::Endpoint{.host = "127.0.0.1", .port = 25575, .password_file = "rcon.txt"};
    server.settings = SettingsDef{.format = SettingsFormat::rcon,
                                  .write_template = "gamerule {key} {value}",
                                  .items = {SettingDef{.key = "pvp", .label = "PvP", .kind = SettingKind::bool_}}};
    builtin->push_back(server);
    GameCatalog keys{.game = "keys", .label = "Touches", .transport = GameTransport::keyinput};
    keys.settings = SettingsDef{.items = web_items()};
    builtin->push_back(keys);

    mod.serve_values("/state");
    mod.answer("/music", FakeModServer::json(R"({"music":1})"));
    mod.accept_writes("/set");
    mod.accept_writes("/json");
    mod.set_value("volume", 4);
    mod.set_value("night", false);

    ModSettingsCommandDeps deps{builtin, catalogs, store};
    deps.find_install_folder = [this](const std::string&) { return folder; };
    deps.rcon_exchange =
        [this](std::filesystem::path, std::string password_file, std::uint16_t port,
               std::string command) -> boost::asio::awaitable<std::expected<std::string, RconExchangeFailure>> {
      rcon_sent.push_back(fmt::format("{} {} {}", password_file, port, command));
      co_return rcon_answer;
    };
    register_mod_settings_commands(table, std::move(deps));
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }

  commands::CommandResult call(std::string_view name, std::string_view args) {
    return runtime.run_blocking(table.call(ctx, name, json::parse_strict(args).value()));
  }
  // The reply as compact JSON, or "!" and the error text.
  std::string shown(std::string_view name, std::string_view args) {
    auto reply = call(name, args);
    return reply ? json::to_compact(*reply) : "!" + reply.error();
  }
  std::string set(std::string_view game, std::string_view key, std::string_view value) {
    return shown("mod_settings_set", fmt::format(R"({{"game":"{}","key":"{}","value":{}}})", game, key, value));
  }
};

TEST_F(ModSettingsCommandsTest, GetReadsEachPathOnceAndFillsTheRestFromTheRememberedValues) {
  ASSERT_TRUE(store->remember("webq", "mode", Json("hard")));
  ASSERT_TRUE(store->remember("webq", "name", Json(42)));     // no longer a text: left out
  ASSERT_TRUE(store->remember("webq", "press", Json(true)));  // a button is never shown
  ASSERT_TRUE(store->remember("webq", "vol", Json(9)));       // readable: the mod's value counts
  EXPECT_EQ(shown("mod_settings_get", R"({"game":"webq"})"),
            R"({"values":{"mode":"hard","music":true,"night":false,"vol":4},"remembered":["mode"]})");
  std::vector<std::string> targets;
  for (const auto& request : mod.requests()) targets.push_back(request.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/state", "/music"}));

  // Without a read path of its own, only the setting with one is read.
  EXPECT_EQ(shown("mod_settings_get", R"({"game":"webp"})"), R"({"values":{"music":true},"remembered":[]})");
  EXPECT_EQ(mod.requests().back().target, "/music");
  // No readable setting: no request at all.
  const std::size_t before = mod.requests().size();
  for (auto& setting : (*builtin)[1].settings->items) setting.read.reset();
  EXPECT_EQ(shown("mod_settings_get", R"({"game":"webp"})"), R"({"values":{},"remembered":[]})");
  EXPECT_EQ(mod.requests().size(), before);
}

TEST_F(ModSettingsCommandsTest, GetFailures) {
  EXPECT_EQ(shown("mod_settings_get", R"({"game":"nope"})"), "!Jeu inconnu : « nope ».");
  EXPECT_EQ(shown("mod_settings_get", R"({"game":"keys"})"), "!Touches n'a pas de réglages.");
  EXPECT_EQ(shown("mod_settings_get", R"({})").front(), '!');

  mod.answer("/state", FakeModServer::json(R"({"ok":false,"error":"Monde not loaded"})", 500));
  EXPECT_EQ(shown("mod_settings_get", R"({"game":"webq"})"), "!Charge une partie pour régler.");
  mod.answer("/state", FakeHttpResponse::text("absent", 404));
  EXPECT_EQ(shown("mod_settings_get", R"({"game":"webq"})"), "!Le mod a répondu 404.");
  // A body that is not JSON gives no values from that path, and no failure.
  mod.answer("/state", FakeHttpResponse::text("bonjour"));
  EXPECT_EQ(shown("mod_settings_get", R"({"game":"webq"})"), R"({"values":{"music":true},"remembered":[]})");
}

TEST_F(ModSettingsCommandsTest, SetWritesInEachFormatAndRemembersTheValue) {
  EXPECT_EQ(set("webq", "name", R"("a é")"), R"("Réglage envoyé.")");
  EXPECT_EQ(mod.requests().back().target, "/set?name=a%20%C3%A9");
  EXPECT_EQ(mod.values().at("name"), "a é");

  mod.accept("/set/volume/7");
  mod.reply_next(FakeHttpResponse::text("OK: volume à 7"));
  EXPECT_EQ(set("webp", "vol", "7.0"), R"("volume à 7")");
  EXPECT_EQ(set("webp", "name", R"("a b")"), "!« Nom » : valeur refusée");

  EXPECT_EQ(set("webj", "vol", "3"), R"("Réglage envoyé.")");
  auto request = mod.requests().back();
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.body, R"({"volume":3})");

  EXPECT_EQ(json::to_compact(json::to_json(store->remembered_for("webq"))), R"({"name":"a é"})");
  EXPECT_EQ(json::to_compact(json::to_json(store->remembered_for("webp"))), R"({"vol":7})");
  EXPECT_EQ(json::to_compact(json::parse_strict(testing::read_file(dir / "mod_settings.json")).value()),
            R"({"webj":{"vol":3},"webp":{"vol":7},"webq":{"name":"a é"}})");

  // A button is pressed but never remembered.
  EXPECT_EQ(set("webj", "press", "0"), R"("Réglage envoyé.")");
  EXPECT_EQ(mod.requests().back().body, R"({"press":true})");
  EXPECT_TRUE(store->remembered_for("webj").contains("vol"));
  EXPECT_FALSE(store->remembered_for("webj").contains("press"));
}

TEST_F(ModSettingsCommandsTest, EveryReplyFormatOfAModIsJudged) {
  struct Case {
    FakeHttpResponse reply;
    std::string result;
  };
  const Case cases[] = {
      {FakeModServer::json(R"({"ok":true,"msg":"Volume réglé"})"), R"("Volume réglé")"},
      {FakeModServer::json(R"({"ok":true,"message":"Fait","action":"x"})"), R"("Fait")"},
      {FakeModServer::json(R"({"ok":false,"error":"trop fort"})"), "!Le mod a refusé : trop fort"},
      {FakeModServer::json(R"({"ok":false,"erreur":"route inconnue"})"),
       "!Ce jeu doit être mis à jour pour les réglages : réinstalle-le (« Installer le jeu ») ou relance-le."},
      {FakeModServer::json(R"({"error":"interdit"})", 403), "!Le mod a refusé : interdit"},
      {FakeHttpResponse::text("OK"), R"("Réglage envoyé.")"},
      {FakeHttpResponse::text("OK volume 5"), R"("volume 5")"},
      {FakeHttpResponse::text("ERROR: valeur hors limites"), "!Le mod a refusé : ERROR: valeur hors limites"},
      {FakeHttpResponse::text("ERREUR volume bloqué"), "!Le mod a refusé : ERREUR volume bloqué"},
      {FakeHttpResponse::text("ATTENTE: game not loaded"), "!Charge une partie pour régler."},
      {FakeHttpResponse::text("", 200), R"("Réglage envoyé.")"},
      {FakeHttpResponse::text("", 500), "!Le mod a répondu 500."},
      {FakeHttpResponse::redirect(302, "/ailleurs"), "!Le mod a répondu 302."},
  };
  for (const Case& c : cases) {
    mod.reply_next(c.reply);
    EXPECT_EQ(set("webq", "vol", "5"), c.result) << c.reply.body;
  }
  FakeHttpResponse latin = FakeHttpResponse::text("OK r\xE9gl\xE9", 200, "text/plain; charset=windows-1252");
  mod.reply_next(latin);
  EXPECT_EQ(set("webq", "vol", "5"), R"("réglé")");
}

TEST_F(ModSettingsCommandsTest, SetRefusals) {
  EXPECT_EQ(set("nope", "vol", "1"), "!Jeu inconnu : « nope ».");
  EXPECT_EQ(set("keys", "vol", "1"), "!Touches n'a pas de réglages.");
  EXPECT_EQ(set("webq", "Vol", "1"), "!Réglage inconnu : « Vol ».");
  EXPECT_EQ(set("webq", "vol", "11"), "!« Volume » : entre 0 et 10");
  EXPECT_EQ(set("webq", "mode", "1"), "!« Mode » : choix attendu");
  EXPECT_EQ(set("webq", "vol", "null"), "!« Volume » : il manque la valeur du réglage.");
  EXPECT_EQ(set("webq", "press", "null"), "!« Bouton » : il manque la valeur du réglage.");
  (*builtin)[0].settings->write_path.reset();
  EXPECT_EQ(set("webq", "vol", "1"), "!Réglage sans route d'écriture.");
  EXPECT_TRUE(mod.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "mod_settings.json"));

  // The mod is not running.
  (*builtin)[2].endpoint->base_url = "http://localhost:1";
  EXPECT_EQ(set("webj", "vol", "1"), "!Lance le jeu pour régler.");
}

TEST_F(ModSettingsCommandsTest, AValueTheFileCannotKeepIsReportedNotSaidSaved) {
  std::filesystem::create_directories(dir / "mod_settings.json" / "inside");
  std::string result = set("webq", "vol", "2");
  ASSERT_EQ(result.front(), '!') << result;
  EXPECT_TRUE(result.starts_with("!Réglage envoyé. Mais la valeur n'a pas pu être enregistrée (")) << result;
  EXPECT_EQ(mod.values().at("volume"), "2") << "the game has the value";
  EXPECT_EQ(store->remembered_for("webq").at("vol"), Json(2)) << "and this run remembers it";
}

TEST_F(ModSettingsCommandsTest, RconSettingsGoThroughTheServer) {
  EXPECT_EQ(set("srv", "pvp", "true"), "!Dossier du serveur introuvable : installe le mod.");
  folder = dir.path();
  rcon_answer = std::string(
      "\xC2\xA7"
      "aGamerule pvp is now true");
  EXPECT_EQ(set("srv", "pvp", "true"), R"("Gamerule pvp is now true")");
  EXPECT_EQ(rcon_sent, (std::vector<std::string>{"rcon.txt 25575 gamerule pvp 1"}));
  EXPECT_EQ(store->remembered_for("srv").at("pvp"), Json(true));
  EXPECT_EQ(shown("mod_settings_get", R"({"game":"srv"})"), R"({"values":{"pvp":true},"remembered":["pvp"]})");

  using Failure = RconExchangeFailure;
  rcon_answer = std::unexpected(Failure{Failure::Kind::unreachable, "serveur injoignable (connexion refusée)"});
  EXPECT_EQ(set("srv", "pvp", "false"), "!Lance le jeu pour régler.");
  rcon_answer = std::unexpected(Failure{Failure::Kind::other, "mot de passe refusé"});
  EXPECT_EQ(set("srv", "pvp", "false"), "!mot de passe refusé");
  rcon_answer = std::string("Unknown command");
  EXPECT_EQ(set("srv", "pvp", "false"), "!Commande inconnue du serveur : le plugin du mod est-il installé ?");

  (*builtin)[3].endpoint->password_file.reset();
  EXPECT_EQ(set("srv", "pvp", "false"), "!Serveur RCON non configuré.");
  EXPECT_EQ(rcon_sent.size(), 4U);
}

}  // namespace
}  // namespace trovalen::mod_settings
