// The speech settings record: its two readings, its normalisation, its JSON forms and its
// compiled lists.
#include "tts/tts_config.h"

#include "base/json.h"

#include <gtest/gtest.h>

#include <functional>

namespace trovalen::tts {
namespace {

boost::json::value parse(std::string_view text) { return *json::parse_strict(text); }

TtsConfig lenient(std::string_view text) { return normalize_tts_config(read_tts_config_lenient(parse(text))); }

struct LenientCase {
  const char* json;
  std::function<void(TtsConfig&)> expect;  // the defaults changed as the case expects
};

TEST(TtsConfigLenient, BadValuesTakeTheirDefaultOthersAreRead) {
  const LenientCase cases[] = {
      {R"({"rate": 10})", [](TtsConfig& c) { c.rate = 50; }},
      {R"({"rate": 250, "volume": 300, "max_chars": 5})",
       [](TtsConfig& c) {
         c.rate = 200;
         c.volume = 100;
         c.max_chars = 20;
       }},
      {R"({"pitch": -0.5, "rate": 99.5})",
       [](TtsConfig& c) {
         c.pitch = -1;
         c.rate = 100;
       }},
      {R"({"rate": 1e300, "volume": -4})",
       [](TtsConfig& c) {
         c.rate = 200;
         c.volume = 0;
       }},
      {R"({"rate": "120", "enabled": true})", [](TtsConfig& c) { c.enabled = true; }},
      {R"({"enabled": 1, "read_name": null, "skip_commands": false})", [](TtsConfig& c) { c.skip_commands = false; }},
      {R"({"groups": {"team": {"enabled": true, "min_level": 99}}})",
       [](TtsConfig& c) {
         c.groups.team.enabled = true;
         c.groups.team.min_level = 50;
       }},
      {R"({"groups": {"team": {"min_level": -3}, "everyone": 5, "followers": {"enabled": "oui", "voice": 7}}})",
       [](TtsConfig& c) { c.groups.team.min_level = 0; }},
      {R"({"groups": {"team": {"min_level": "x"}}})", [](TtsConfig&) {}},
      {R"({"groups": []})", [](TtsConfig&) {}},
      {R"({"allow": [{"user": "@lea"}, {"voice": "google:en"}, "bob", {"user": "max", "voice": 3}]})",
       [](TtsConfig& c) {
         c.allow = {{"lea", std::nullopt}, {"max", std::nullopt}};
       }},
      {R"({"block": ["a", 1, null, "b"], "banned_words": {"x": 1}})",
       [](TtsConfig& c) {
         c.block = {"a", "b"};
       }},
      {R"({"default_voice": "  windows:Hortense "})", [](TtsConfig& c) { c.default_voice = "windows:Hortense"; }},
      {R"({"supertonic_terms_accepted": true, "unknown": {"deep": [1]}})",
       [](TtsConfig& c) { c.supertonic_terms_accepted = true; }},
      {"null", [](TtsConfig&) {}},
      {"[1, 2]", [](TtsConfig&) {}},
      {"42", [](TtsConfig&) {}},
  };
  for (const LenientCase& c : cases) {
    TtsConfig expected;
    c.expect(expected);
    EXPECT_EQ(lenient(c.json), expected) << c.json;
  }
}

TEST(TtsConfigStrict, WrongTypesRefuseTheRecordMissingKeysTakeDefaults) {
  auto strict = [](std::string_view text) { return read_tts_config_strict(parse(text)); };
  const struct {
    const char* json;
    const char* refusal;  // nullptr: read
  } refusals[] = {
      {R"({"rate": "120"})", "rate : il faut un nombre, pas un texte"},
      {R"({"enabled": null})", "enabled : il faut vrai ou faux, pas une valeur vide"},
      {R"({"block": null})", "block : il faut une liste, pas une valeur vide"},
      {R"({"block": ["a", 2]})", "block[1] : il faut un texte, pas un nombre entier"},
      {R"({"groups": {"team": {"min_level": true}}})", "groups.team.min_level : il faut un nombre, pas la valeur vrai"},
      {R"({"allow": [{"user": 1}]})", "allow[0].user : il faut un texte, pas un nombre entier"},
      {R"({"rate": 1e999})", "rate : nombre invalide"},
      {R"("texte")", "config : il faut un objet ou une liste, pas un texte"},
      {R"({"allow": [{"user": "lea", "voice": null}], "groups": {"everyone": {"voice": null}}})", nullptr},
  };
  for (const auto& c : refusals) {
    auto read = strict(c.json);
    if (c.refusal) {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error().to_string(), c.refusal);
    } else {
      EXPECT_TRUE(read) << c.json << " " << read.error().to_string();
    }
  }

  // A group that is present: missing keys are false, null and 0, not the group's defaults.
  auto read = strict(R"({"rate": 1000000, "groups": {"everyone": {}, "team": {"enabled": true}}})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rate, 65535);
  EXPECT_EQ(normalize_tts_config(*read).rate, 200);
  EXPECT_FALSE(read->groups.everyone.enabled);
  EXPECT_EQ(read->groups.team.min_level, 0u);
  EXPECT_FALSE(read->groups.followers.enabled);
  EXPECT_EQ(strict("{}")->groups.everyone, (Group{true, std::nullopt}));
  EXPECT_EQ(strict("{}")->groups.team.min_level, 1u);

  // The record as an array of its values in declared order.
  auto as_array = strict(R"([true, "google:en", 120])");
  ASSERT_TRUE(as_array);
  EXPECT_TRUE(as_array->enabled);
  EXPECT_EQ(as_array->default_voice, "google:en");
  EXPECT_EQ(as_array->rate, 120);
  EXPECT_EQ(as_array->volume, 80);
}

TEST(TtsConfigNormalize, VoicesListsAndCaps) {
  TtsConfig config;
  config.default_voice = "Windows:x";
  config.groups.moderators.voice = "google:";
  config.groups.team.voice = " supertonic:F2 ";
  config.allow = {{"  @@Lea ", "tts:x"}, {"lea", "google:en"}, {"Max", " google:de "}, {" @ ", std::nullopt}};
  config.block = {"@elodie", "  Elodie ", "ELODIE", "\x01zoe\x7f"};
  config.banned_words = {"  Gros  ", "gros", "", "?!"};
  const TtsConfig n = normalize_tts_config(config);
  EXPECT_EQ(n.default_voice, "google:fr");
  EXPECT_EQ(n.groups.moderators.voice, std::nullopt);
  EXPECT_EQ(n.groups.team.voice, "supertonic:F2");
  EXPECT_EQ(n.allow, (std::vector<AllowEntry>{{"Lea", std::nullopt}, {"Max", "google:de"}}))
      << "the first twin wins, an invalid voice becomes none and the entry stays";
  EXPECT_EQ(n.block, (std::vector<std::string>{"elodie", "zoe"}));
  EXPECT_EQ(n.banned_words, (std::vector<std::string>{"Gros", "?!"}));

  TtsConfig many;
  for (int i = 0; i < 600; ++i) many.allow.push_back({"viewer" + std::to_string(i), std::nullopt});
  for (int i = 0; i < 1200; ++i) many.block.push_back("blocked" + std::to_string(i));
  for (int i = 0; i < 700; ++i) many.banned_words.push_back("mot" + std::to_string(i) + std::string(70, 'x'));
  const TtsConfig capped = normalize_tts_config(many);
  ASSERT_EQ(capped.allow.size(), 500u);
  EXPECT_EQ(capped.allow.back().user, "viewer499");
  EXPECT_EQ(capped.block.size(), 1000u);
  ASSERT_EQ(capped.banned_words.size(), 500u);
  EXPECT_EQ(capped.banned_words.front().size(), 60u);
  EXPECT_EQ(speech_handle_key(std::string(80, 'a')), std::string(64, 'a'));
  EXPECT_EQ(speech_handle_key("\t@@ Zoé \xC2\x85"), "Zoé");
}

TEST(TtsConfigJson, DeclaredOrderEveryKeyAndTheTwoForms) {
  TtsConfig config;
  config.allow = {{"lea", std::nullopt}};
  const std::string compact = tts_config_result(config);
  EXPECT_TRUE(compact.starts_with(
      R"({"enabled":false,"default_voice":"google:fr","rate":100,"pitch":0,"volume":80,"groups":{"everyone":)"))
      << compact;
  EXPECT_NE(compact.find(R"("team":{"enabled":false,"voice":null,"min_level":1})"), std::string::npos);
  EXPECT_NE(compact.find(R"("allow":[{"user":"lea","voice":null}],"block":[],"read_name":true)"), std::string::npos);
  EXPECT_TRUE(compact.ends_with(R"("skip_commands":true,"supertonic_terms_accepted":false})"));
  const std::string file = tts_config_file_text(config);
  EXPECT_TRUE(file.starts_with("{\n  \"enabled\": false,\n  \"default_voice\": \"google:fr\",\n")) << file;
  EXPECT_NE(file.find("\"block\": [],\n"), std::string::npos);
  // The file reads back to the same record, leniently and strictly.
  EXPECT_EQ(lenient(file), config);
  EXPECT_EQ(*read_tts_config_strict(parse(compact)), config);
  EXPECT_EQ(tts_status_json(3, true), R"({"pending":3,"speaking":true})");
}

TEST(TtsConfigCompile, FoldedKeysAndBannedTokens) {
  TtsConfig config;
  config.allow = {{"Léa_Live", "google:en"}, {"@", std::nullopt}};
  config.block = {"ÉLodie"};
  config.banned_words = {"Va te", "!!"};
  const CompiledTtsConfig compiled = compile_tts_config(config);
  ASSERT_EQ(compiled.allow_norm.size(), 1u);
  EXPECT_EQ(compiled.allow_norm[0].key, "lea_live");
  EXPECT_EQ(compiled.allow_norm[0].voice, "google:en");
  EXPECT_EQ(compiled.block_norm, (std::vector<std::string>{"elodie"}));
  EXPECT_EQ(compiled.banned_norm, (std::vector<BannedTokens>{{"va", "te"}}));
  EXPECT_EQ(compiled.config.banned_words.size(), 2u) << "a word of punctuation stays in the list";
}

}  // namespace
}  // namespace trovalen::tts
