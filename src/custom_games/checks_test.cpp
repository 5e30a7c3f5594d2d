#include "custom_games/checks.h"

#include "base/json.h"
#include "custom_games/key_binding.h"
#include "custom_games/placeholders.h"
#include "custom_games/webhook_request.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::custom_games {
namespace {

CustomAction key(std::string name, std::string binding, std::uint64_t hold = 0, std::string id = {}) {
  return {std::move(id), std::move(name), KeyAction{std::move(binding), hold}};
}
CustomAction rcon(std::string name, std::vector<std::string> commands, std::uint64_t delay = 0) {
  return {{}, std::move(name), RconAction{std::move(commands), delay}};
}
CustomAction hook(std::string name, WebhookMethod method, std::string url, std::optional<std::string> body = {}) {
  return {{}, std::move(name), WebhookAction{method, std::move(url), std::move(body)}};
}
CustomGame game_with(std::vector<CustomAction> actions, std::string id = "custom-jeu") {
  return {std::move(id), "Jeu", std::nullopt, std::move(actions), std::nullopt};
}

TEST(CustomGameChecks, GameAndActionIdentifiers) {
  for (const char* id : {"custom-a", "custom-2e-jeu"}) EXPECT_TRUE(is_valid_game_id(id)) << id;
  for (const std::string& id : std::vector<std::string>{"custom-", "Custom-a", "custom-a_b", "custom-a-", "custom--a",
                                                        "custom-" + std::string(42, 'a')}) {
    EXPECT_FALSE(is_valid_game_id(id)) << id;
  }
  EXPECT_TRUE(is_valid_game_id("custom-" + std::string(41, 'a')));
  for (const char* id : {"saut_2", "9vies"}) EXPECT_TRUE(is_valid_action_id(id)) << id;
  for (const std::string& id : std::vector<std::string>{"Saut", "-saut", std::string(49, 'a'), std::string()})
    EXPECT_FALSE(is_valid_action_id(id)) << id;
}

TEST(CustomGameChecks, RefusalsOfWholeGames) {
  struct Case {
    CustomGame game;
    std::string message;
  };
  std::vector<CustomAction> too_many(101, key("K", "a"));
  std::vector<std::string> commands21(21, "say hi");
  const Case cases[] = {
      {game_with({}, "custom-A"), "Identifiant de jeu personnalisé invalide"},
      {{"custom-a", "   ", {}, {}, {}}, "Nom du jeu vide"},
      {{"custom-a", std::string(61, 'x'), {}, {}, {}}, "Nom du jeu trop long (60 caractères max)"},
      {{"custom-a", "a\tb", {}, {}, {}}, "Nom du jeu invalide"},
      {{"custom-a", "A", "a|b", {}, {}}, "Nom d'exécutable invalide (exemple : MonJeu.exe)"},
      {game_with(too_many), "Trop d'actions (100 max)"},
      {game_with({key("Saut", "a", 2001)}), "Saut : Durée d'appui trop longue (2000 ms max)"},
      {game_with({rcon("Saut", {"say hi"}, 10001)}), "Saut : Pause trop longue (10000 ms max)"},
      {game_with({rcon("R", {})}), "R : Ajoutez au moins une commande"},
      {game_with({rcon("R", commands21)}), "R : Trop de commandes (20 max)"},
      {game_with({rcon("R", {"say ok", "{pseudo} x"})}),
       "R : Commande 2 : Une variable ne peut pas remplacer le nom de la commande"},
      {game_with({key("K", "Ctrl+")}), "K : Touche invalide : « Ctrl+ » (exemples : F5, Ctrl+Shift+1, Num1)"},
      {game_with({key("A", "a", 0, "saut"), key("B", "b", 0, "saut")}), "Deux actions ont le même identifiant : saut"},
      {game_with({key("A", "a", 0, "Saut")}), "Identifiant d'action invalide (minuscules, chiffres, - et _)"},
      {game_with({hook("W", WebhookMethod::get, "ftp://x")}), "W : L'adresse doit commencer par http ou https"},
      {game_with({hook("W", WebhookMethod::post, "http://x", "{\"a\": {pseudo}}")}),
       "W : Le corps doit être du JSON valide (mettez {pseudo} et {cadeau} entre guillemets)"},
      {{"custom-a", "A", {}, {}, RconSettings{ConnectionMethod::rcon, "h", 0, {}}}, "Port invalide (1 à 65535)"},
  };
  for (const auto& c : cases) {
    auto checked = validate_custom_game(c.game);
    ASSERT_FALSE(checked) << c.message;
    EXPECT_EQ(checked.error(), c.message);
  }
}

TEST(CustomGameChecks, NormalisedCopy) {
  CustomGame game{
      "custom-a", "  Mon Jeu  ", "\"C:\\Jeux\\MonJeu\"", {}, RconSettings{ConnectionMethod::rcon, " h ", 1, ""}};
  game.actions = {key("Saut", "ctrl+shift+a", 2000), key("saut", "F5", 0, "saut"),
                  hook("Web", WebhookMethod::get, " http://x/{pseudo} ", "{}"), rcon("R", {" /say {pseudo} "}, 10000)};
  auto checked = validate_custom_game(game);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->name, "Mon Jeu");
  EXPECT_EQ(checked->exe, "MonJeu.exe");
  EXPECT_EQ(checked->actions[0].id, "saut-2");
  EXPECT_EQ(std::get<KeyAction>(checked->actions[0].kind).binding, "Ctrl+Shift+A");
  EXPECT_EQ(std::get<WebhookAction>(checked->actions[2].kind),
            (WebhookAction{WebhookMethod::get, "http://x/{pseudo}", {}}));
  EXPECT_EQ(std::get<RconAction>(checked->actions[3].kind).commands[0], "/say {pseudo}");
  EXPECT_EQ(checked->rcon, (RconSettings{ConnectionMethod::rcon, "h", 1, std::nullopt}));
}

TEST(CustomGameChecks, ExecutableNames) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> ok[] = {
      {std::nullopt, std::nullopt},
      {"   ", std::nullopt},
      {"MonJeu.EXE", "MonJeu.EXE"},
      {"C:\\Jeux\\MonJeu\\monjeu", "monjeu.exe"},
      {"\"C:\\Program Files\\MonJeu\"", "MonJeu.exe"}};
  for (const auto& [in, out] : ok) EXPECT_EQ(check_exe_name(in).value(), out) << in.value_or("(none)");
  for (const char* bad : {"C:\\Jeux\\", ".exe", "a|b.exe", "a:b"})
    EXPECT_FALSE(check_exe_name(std::string(bad))) << bad;
}

TEST(CustomGameChecks, Slugs) {
  const auto never = [](std::string_view) { return false; };
  EXPECT_EQ(unique_slug("Épée de FEU!!", 48, "action", never), "epee-de-feu");
  EXPECT_EQ(unique_slug("***", 41, "jeu", never), "jeu");
  EXPECT_EQ(unique_slug(std::string(60, 'a'), 48, "x", never), std::string(44, 'a'));
  EXPECT_EQ(
      unique_slug("  Mon Jeu!  ", 41, "jeu", [](std::string_view s) { return s == "mon-jeu" || s == "mon-jeu-2"; }),
      "mon-jeu-3");
  EXPECT_EQ(unique_slug("Éléphant Rose", 41, "jeu", never), "elephant-rose");
}

TEST(CustomGameChecks, KeyBindings) {
  const std::pair<const char*, KeyBinding> ok[] = {
      {"shift+ctrl+a", {"Ctrl+Shift+A", "KEY_lctrl KEY_lshift KEY_a"}},
      {"F5", {"F5", "KEY_f5"}},
      {"f024", {"F24", "KEY_f24"}},
      {"num7", {"Num7", "KEY_KP_7"}},
      {"AltGr+digit1", {"AltDroit+1", "KEY_ralt KEY_1"}},
      {"Ctrl+Shift", {"Ctrl+Shift", "KEY_lctrl KEY_lshift"}},
      {"échap", {"Échap", "KEY_esc"}},
      {"keya", {"A", "KEY_a"}},
      {" key_a ", {"KEY_a", "KEY_a"}},
      {"KEY_lctrl   key_F5", {"KEY_lctrl KEY_F5", "KEY_lctrl KEY_F5"}},
  };
  for (const auto& [text, binding] : ok) {
    auto parsed = parse_key_binding(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, binding) << text;
  }
  EXPECT_EQ(parse_key_binding("  ").error(), "Choisissez une touche");
  for (const char* bad :
       {"Ctrl+control+A", "Shift+Shift", "Ctrl + A", "key1", "digita", "f25", "Ctrl+key_a", "KEY_foo"}) {
    auto parsed = parse_key_binding(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error(), fmt::format("Touche invalide : « {} » (exemples : F5, Ctrl+Shift+1, Num1)", bad));
  }
}

// "http://example.com@127.0.0.1/" reads as example.com but calls 127.0.0.1, with "example.com" sent
// as a user name in an Authorization header. User information is refused, in any spelling; an "@"
// after the server (path, query, fragment) is plain text.
TEST(CustomGameChecks, UserInfoFaultWebhookAddressesCarryNoCredentials) {
  for (const char* url : {"http://example.com@127.0.0.1/hook", "https://nom:secret@exemple.fr/", "http://@exemple.fr/",
                          "http://:@exemple.fr:8080/x", "HTTPS://a@b@exemple.fr?x"}) {
    EXPECT_EQ(check_webhook_url(url).error(), kUserInfoRefused) << url;
  }
  for (const char* url : {"http://exemple.fr/a@b", "http://exemple.fr/?qui=a@b", "http://exemple.fr#a@b",
                          "http://exemple.fr/{pseudo}@{cadeau}"}) {
    EXPECT_TRUE(check_webhook_url(url)) << url;
  }
  // A game stored before the check never sends credentials either.
  orchestrator::BridgeCall call;
  call.dispatch_id = "d-1";
  call.count = 1;
  auto stored =
      plan_webhook(WebhookAction{WebhookMethod::get, "http://example.com@127.0.0.1/hook", std::nullopt}, call, 1);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), kInvalidWebhookAddress);
}

TEST(CustomGameChecks, WebhookAddressesAndBodies) {
  EXPECT_EQ(check_webhook_url(" HTTPS://exemple.fr/{pseudo}?q={quantite} ").value(),
            "HTTPS://exemple.fr/{pseudo}?q={quantite}");
  const std::pair<const char*, const char*> refused[] = {
      {"", "Adresse du webhook vide"},
      {"ws://x", "L'adresse doit commencer par http ou https"},
      {"http://a b", "L'adresse ne doit pas contenir d'espace ni de saut de ligne"},
      {"http:///chemin", "Adresse du webhook invalide"},
      {"http://{pseudo}.fr/", "Les variables ne sont pas permises dans le nom du serveur"},
      {"http://x/{joueur}",
       "Variable inconnue dans l'adresse : {joueur} (variables : {pseudo} {username} {nickname} {quantite} {cadeau} "
       "{message} {avatar} {userPicture} {diamants})"},
  };
  for (const auto& [url, message] : refused) EXPECT_EQ(check_webhook_url(url).error(), message) << url;
  EXPECT_EQ(check_webhook_url("http://x/" + std::string(2048, 'a')).error(),
            "Adresse trop longue (2048 caractères max)");

  EXPECT_TRUE(check_webhook_body(R"({"n": {quantite}, "p": "{pseudo}"})"));
  EXPECT_FALSE(check_webhook_body(R"({"n": {Quantite}})"));
  EXPECT_EQ(check_webhook_body(std::string("  ")).value(), std::nullopt);
  EXPECT_EQ(check_webhook_body(R"({"a": "{Joueur}"})").error(),
            "Variable inconnue dans le corps : {Joueur} (variables : {pseudo} {username} {nickname} {quantite} "
            "{cadeau} {message} {avatar} {userPicture} {diamants})");
}

TEST(CustomGamePlaceholders, ValuesAndEscapes) {
  PlaceholderValues values{"Léa \"la\"\nfolle", "Rose", "salut", "http://img", "lea", 18446744073709551615ull, 0};
  EXPECT_EQ(resolve_custom_placeholder(values, "PSEUDO"), values.nickname);
  EXPECT_EQ(resolve_custom_placeholder(values, "Nickname"), values.nickname);
  EXPECT_EQ(resolve_custom_placeholder(values, "userPicture"), "http://img");
  EXPECT_EQ(resolve_custom_placeholder(values, "quantite"), "0");
  EXPECT_EQ(resolve_custom_placeholder(values, "diamants"), "18446744073709551615");
  EXPECT_EQ(resolve_custom_placeholder(values, "joueur"), "");
  const std::string body = "{\"p\": \"" + body_placeholder_value(values, "pseudo") + "\"}";
  EXPECT_EQ(json::parse_strict(body).value().at("p").as_string(), values.nickname);
  EXPECT_EQ(json_escape_text(std::string("\x01\t", 2)), "\\u0001\\t");
  values.nickname = "a b&c";
  EXPECT_EQ(address_placeholder_value(values, "pseudo"), "a%20b%26c");
  EXPECT_EQ(check_placeholder_value("pseudo"), "x");
  EXPECT_EQ(text_or_default("  ...  ", "viewer"), "viewer");
  EXPECT_EQ(text_or_default("  Léa ", "viewer"), "Léa");
}

}  // namespace
}  // namespace trovalen::custom_games
