#include "custom_games/records.h"

#include "base/json.h"

#include <gtest/gtest.h>

namespace trovalen::custom_games {
namespace {

Json parse(std::string_view text) { return json::parse_strict(text).value(); }

TEST(CustomGameRecords, ReadingFillsDefaultsAndSummaryKeepsKeyOrder) {
  auto game = read_custom_game(parse(R"({"id": "custom-a", "name": "A", "extra": 1})"));
  ASSERT_TRUE(game) << game.error();
  EXPECT_FALSE(game->exe);
  EXPECT_TRUE(game->actions.empty());
  EXPECT_FALSE(game->rcon);
  EXPECT_EQ(json::to_compact(summary_json(custom_game_summary(*game))),
            R"({"id":"custom-a","name":"A","exe":null,"rcon":null,"actions":[]})");

  auto actions = read_custom_game(parse(R"({"id": "custom-a", "name": "A", "actions": [
      {"name": "Saut", "kind": {"binding": "Espace", "type": "key"}},
      {"id": "w", "name": "W", "kind": {"type": "webhook", "method": "POST", "url": "http://x", "body": null}},
      {"id": "r", "name": "R", "kind": {"type": "rcon", "commands": []}}]})"));
  ASSERT_TRUE(actions) << actions.error();
  EXPECT_EQ(actions->actions[0].id, "");
  EXPECT_EQ(std::get<KeyAction>(actions->actions[0].kind).hold_ms, 0u);
  EXPECT_FALSE(std::get<WebhookAction>(actions->actions[1].kind).body);
  EXPECT_EQ(json::to_compact(custom_action_json(actions->actions[1])),
            R"({"id":"w","name":"W","kind":{"type":"webhook","method":"POST","url":"http://x","body":null}})");
  EXPECT_EQ(json::to_compact(custom_action_json(actions->actions[0])),
            R"({"id":"","name":"Saut","kind":{"type":"key","binding":"Espace","hold_ms":0}})");
}

TEST(CustomGameRecords, UnreadableGamesNameTheFault) {
  struct Case {
    const char* json;
    const char* message_part;
  };
  const Case cases[] = {
      {R"({"name": "A"})", "id"},
      {R"({"id": "custom-a", "name": "A", "actions": [{"name": "W", "kind": {"type": "webhook", "url": "http://x"}}]})",
       "method"},
      {R"({"id": "custom-a", "name": "A", "actions": [{"name": "W", "kind": {"type": "webhook", "method": "post", "url": "u"}}]})",
       "post"},
      {R"({"id": "custom-a", "name": "A", "actions": [{"name": "R", "kind": {"type": "rcon"}}]})", "commands"},
      {R"({"id": "custom-a", "name": "A", "actions": [{"name": "W", "kind": {"type": "Webhook"}}]})", "Webhook"},
      {R"({"id": "custom-a", "name": "A", "actions": [{"name": "K", "kind": {"type": "key", "binding": "a", "hold_ms": -1}}]})",
       "hold_ms"},
      {R"({"id": "custom-a", "name": "A", "actions": [{"name": "K", "kind": {"type": "key", "binding": "a", "hold_ms": 1.5}}]})",
       "hold_ms"},
      {R"({"id": "custom-a", "name": "A", "rcon": {"host": "h"}})", "port"},
      {R"({"id": "custom-a", "name": "A", "rcon": {"port": 1}})", "host"},
      {R"({"id": "custom-a", "name": "A", "rcon": {"host": "h", "port": 70000}})", "port"},
      {R"({"id": "custom-a", "name": null})", "name"},
  };
  for (const auto& c : cases) {
    auto game = read_custom_game(parse(c.json));
    ASSERT_FALSE(game) << c.json;
    EXPECT_NE(game.error().find(c.message_part), std::string::npos) << c.json << " -> " << game.error();
  }
  auto rcon = read_custom_game(parse(R"({"id": "custom-a", "name": "A", "rcon": {"host": "h", "port": 0}})"));
  ASSERT_TRUE(rcon);
  EXPECT_EQ(rcon->rcon->method, ConnectionMethod::rcon);
}

TEST(CustomGameRecords, ConnectionProblemFollowsTheFirstRuleAndNeverShowsThePassword) {
  struct Case {
    RconSettings settings;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {{ConnectionMethod::servertap, "127.0.0.1", 4567, std::nullopt}, std::nullopt},
      {{ConnectionMethod::rcon, "127.0.0.1", 25575, ""}, "RCON non configuré pour ce jeu (mot de passe manquant)"},
      {{ConnectionMethod::rcon, "127.0.0.1", 25575, "pw"}, std::nullopt},
      {{ConnectionMethod::rcon, "bad host", 0, "pw"}, "RCON non configuré pour ce jeu (adresse invalide)"},
      {{ConnectionMethod::rcon, "h", 0, "pw"}, "RCON non configuré pour ce jeu (port invalide)"},
      {{ConnectionMethod::servertap, "h", 1, "clé é"}, "RCON non configuré pour ce jeu (clé ServerTap invalide)"},
  };
  for (const auto& c : cases) EXPECT_EQ(rcon_problem(c.settings), c.problem) << c.settings.host;

  CustomGame game{"custom-a", "A", std::nullopt, {}, RconSettings{ConnectionMethod::rcon, "h", 25575, "secret"}};
  const std::string summary = json::to_compact(summary_json(custom_game_summary(game)));
  EXPECT_EQ(summary, R"({"id":"custom-a","name":"A","exe":null,"rcon":{"method":"rcon","host":"h","port":25575,)"
                     R"("password_set":true,"configured":true,"problem":null},"actions":[]})");
  EXPECT_EQ(summary.find("secret"), std::string::npos);
  EXPECT_EQ(json::to_compact(custom_game_store_json(game)).find("secret"), std::string::npos);
}

}  // namespace
}  // namespace trovalen::custom_games
