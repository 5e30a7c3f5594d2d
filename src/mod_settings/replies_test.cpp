#include "mod_settings/replies.h"

#include "base/json.h"

#include <gtest/gtest.h>

namespace trovalen::mod_settings {
namespace {

std::string shown(const WriteVerdict& verdict) { return verdict ? *verdict : "!" + verdict.error(); }

constexpr std::string_view kUpdate =
    "!Ce jeu doit être mis à jour pour les réglages : réinstalle-le (« Installer le jeu ») ou relance-le.";

TEST(ModReplies, WriteAnswers) {
  const std::string long_error(500, 'e');
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string result;
  };
  const Case cases[] = {
      {200, R"({"ok":true,"msg":"  Volume à 3  "})", "Volume à 3"},
      {200, R"({"msg":4,"message":"Fait"})", "Fait"},
      {200, R"({"msg":" ","message":"Fait"})", "Réglage envoyé."},
      {200, R"({"action":"rechargé"})", "rechargé"},
      {200, R"({"error":"ignored"})", "Réglage envoyé."},
      {400, R"({"error":"trop fort"})", "!Le mod a refusé : trop fort"},
      {500, R"({"ok":false,"error":"panne"})", "!Le mod a refusé : panne"},
      {200, R"({"ok":false})", "!Le mod a refusé : refusé"},
      {200, R"({"ok":false,"error":3,"erreur":"non"})", "!Le mod a refusé : non"},
      {200, R"({"ok":"false"})", "Réglage envoyé."},
      {200, R"({"ok":0})", "Réglage envoyé."},
      {200, R"({"ok":false,"error":"World not loaded"})", "!Charge une partie pour régler."},
      {404, "{}", "!Le mod a répondu 404."},
      {404, "not found", "!Le mod a répondu 404."},
      {302, "", "!Le mod a répondu 302."},
      {200, "OK", "Réglage envoyé."},
      {200, "OK: volume réglé", "volume réglé"},
      {200, "OKAY", "AY"},
      {200, "  ", "Réglage envoyé."},
      {200, "", "Réglage envoyé."},
      {200, "erreur: valeur hors limites", "!Le mod a refusé : erreur: valeur hors limites"},
      {200, "ATTENTE map not loaded", "!Charge une partie pour régler."},
      {200, "ERROR Action inconnue: volume", std::string(kUpdate)},
      {200, "ERROR route INCONNUE", std::string(kUpdate)},
      {200, "\"fait\"", "\"fait\""},
      {200, "3", "3"},
      {200, "d'accord", "d'accord"},
      {200, R"({"ok":false,"error":")" + long_error + "\"}", "!Le mod a refusé : " + std::string(200, 'e') + "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(interpret_write_answer(c.status, c.body)), c.result) << c.body;
}

TEST(ModReplies, RconReplies) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\xC2\xA7"
       "aVolume réglé\xC2\xA7r",
       "Volume réglé"},
      {"\xC2\xA7"
       "cRéglage interdit",
       "!Le serveur a refusé : Réglage interdit"},
      {"  \xC2\xA7"
       "cNon",
       "!Le serveur a refusé : Non"},
      {"Unknown command. Type /help", "!Commande inconnue du serveur : le plugin du mod est-il installé ?"},
      {"\xC2\xA7"
       "eUNKNOWN",
       "!Commande inconnue du serveur : le plugin du mod est-il installé ?"},
      {"ligne un\r\n\r\n  ligne deux  \n", "ligne un · ligne deux"},
      {"", "Réglage envoyé."},
      {"\xC2\xA7", "Réglage envoyé."},
      {"\xC2\xA7\xC3\xA9t\xC3\xA9", "t\xC3\xA9"},
  };
  for (auto [reply, result] : cases) EXPECT_EQ(shown(interpret_rcon_reply(reply)), result) << reply;
}

TEST(ModReplies, ShortenAndRefusals) {
  std::string astral;
  for (int i = 0; i < 201; ++i) astral += "\xF0\x9F\x98\x80";
  std::string cut = shorten_reply_text(astral);
  EXPECT_EQ(cut, astral.substr(0, 800) + "…");
  EXPECT_EQ(shorten_reply_text(" \xE2\x80\x83texte\n"), "texte");
  EXPECT_EQ(explain_mod_refusal("Not Loaded"), "Le mod a refusé : Not Loaded")
      << "\"not loaded\" is matched in its case";
  EXPECT_EQ(read_refusal(json::parse_strict(R"({"ok":false,"erreur":"non"})").value()), "non");
  EXPECT_EQ(read_refusal(json::parse_strict(R"({"ok":true,"error":"x"})").value()), std::nullopt);
  EXPECT_EQ(read_refusal(Json(nullptr)), std::nullopt);
}

TEST(ModReplies, ReadValuesByKindAndPath) {
  using catalog::Choice;
  using catalog::SettingDef;
  using catalog::SettingKind;
  catalog::SettingsDef def{.read_path = "/state"};
  def.items = {
      SettingDef{.key = "vol", .label = "V", .kind = SettingKind::int_, .field = "volume", .read = "stats.volume"},
      SettingDef{.key = "music", .label = "M", .kind = SettingKind::int_, .read = "stats.music"},
      SettingDef{.key = "night", .label = "N", .kind = SettingKind::bool_, .read = "night"},
      SettingDef{.key = "day", .label = "D", .kind = SettingKind::bool_, .read = "day"},
      SettingDef{.key = "asText", .label = "T", .kind = SettingKind::bool_, .read = "text"},
      SettingDef{
          .key = "mode", .label = "Mo", .kind = SettingKind::choice, .read = "mode", .choices = {Choice{.value = "1"}}},
      SettingDef{.key = "ratio", .label = "R", .kind = SettingKind::choice, .read = "ratio"},
      SettingDef{.key = "pick",
                 .label = "P",
                 .kind = SettingKind::choice,
                 .read = "empty",
                 .choices = {Choice{.value = "a"}, Choice{.value = "b"}}},
      SettingDef{.key = "pickEmpty",
                 .label = "P",
                 .kind = SettingKind::choice,
                 .read = "empty",
                 .choices = {Choice{.value = "a"}, Choice{.value = ""}}},
      SettingDef{.key = "noChoices", .label = "P", .kind = SettingKind::choice, .read = "empty"},
      SettingDef{.key = "gone", .label = "G", .kind = SettingKind::int_, .read = "gone"},
      SettingDef{.key = "list", .label = "L", .kind = SettingKind::text, .read = "list"},
      SettingDef{
          .key = "elsewhere", .label = "E", .kind = SettingKind::int_, .read = "stats.volume", .read_path = "/other"},
      SettingDef{.key = "unread", .label = "U", .kind = SettingKind::int_},
  };
  Json answer =
      json::parse_strict(
          R"({"stats":{"volume":5},"night":0,"day":2,"text":"false","mode":1,"ratio":2.0,"empty":"","gone":null,"list":[1]})")
          .value();
  std::string got;
  for (const auto& [key, value] : extract_read_values(def, "/state", answer))
    got += key + "=" + json::to_compact(value) + " ";
  EXPECT_EQ(got, R"(vol=5 night=false day=true asText="false" mode="1" ratio="2.0" pick="a" pickEmpty="" list=[1] )");
  EXPECT_EQ(extract_read_values(def, "/other", answer).size(), 1U);
}

}  // namespace
}  // namespace trovalen::mod_settings
