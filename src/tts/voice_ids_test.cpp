// Voice ids, the voice tables and the choice of a stand-in local voice.
#include "tts/voice_ids.h"

#include "base/json.h"
#include "tts/voice_packs.h"

#include <gtest/gtest.h>

namespace trovalen::tts {
namespace {

TEST(ResolveVoice, GrammarOfEachEngine) {
  const struct {
    std::string id;
    std::optional<ResolvedVoice> resolved;
  } cases[] = {
      {"google:fr", ResolvedVoice{EngineKind::google, "fr"}},
      {"google:fr-ca", ResolvedVoice{EngineKind::google, "fr-ca"}},
      {"google:fr_CA", std::nullopt},
      {"google:abcdefghijklm", std::nullopt},  // 13 characters
      {"google:", std::nullopt},
      {"windows:Microsoft Hortense", ResolvedVoice{EngineKind::windows, "Microsoft Hortense"}},
      {"windows: a:b ", ResolvedVoice{EngineKind::windows, " a:b "}},  // the rest untrimmed
      {"windows:   ", std::nullopt},
      {"Windows:x", std::nullopt},
      {"windows :x", std::nullopt},
      {"tts:x", std::nullopt},
      {"supertonic:F1", ResolvedVoice{EngineKind::supertonic, "F1"}},
      {"supertonic:M5", ResolvedVoice{EngineKind::supertonic, "M5"}},
      {"supertonic:F6", std::nullopt},
      {"supertonic:f1", std::nullopt},
      {"piper:fr_FR-mls-medium", ResolvedVoice{EngineKind::piper, "fr_FR-mls-medium"}},
      {"piper:fr_FR-mls-medium#5", ResolvedVoice{EngineKind::piper, "fr_FR-mls-medium#5"}},
      {"piper:fr_FR-mls-medium#12345", std::nullopt},
      {"piper:" + std::string(61, 'a'), std::nullopt},
      {"piper:fr.FR", std::nullopt},
      {"piper:#1", std::nullopt},
      {"windows:" + std::string(292, 'a'), ResolvedVoice{EngineKind::windows, std::string(292, 'a')}},
      {"windows:" + std::string(293, 'a'), std::nullopt},  // 301 characters
      {"windows:a\nb", std::nullopt},
      {"sans deux-points", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_voice(c.id), c.resolved) << c.id;
  EXPECT_EQ(piper_speaker("fr_FR-mls-medium"), "0");
  EXPECT_EQ(piper_speaker("fr_FR-mls-medium#84"), "84");
}

TEST(VoiceTables, FixedVoicesInTableOrder) {
  const auto online = online_voices();
  ASSERT_EQ(online.size(), 14u);
  EXPECT_EQ(online.front(),
            (VoiceInfo{"google:fr", EngineKind::google, "Google Français", "fr", Gender::female, true}));
  EXPECT_EQ(online.back(),
            (VoiceInfo{"google:zh-CN", EngineKind::google, "Google Chinois", "zh-CN", Gender::female, true}));
  for (const auto& voice : online) {
    EXPECT_EQ(voice.gender, Gender::female);
    EXPECT_TRUE(resolve_voice(voice.id)) << voice.id;
  }
  EXPECT_TRUE(is_online_language("zh-CN"));
  EXPECT_FALSE(is_online_language("zh-cn"));
  EXPECT_FALSE(is_online_language("FR"));

  const auto supertonic = supertonic_voices(false);
  ASSERT_EQ(supertonic.size(), 10u);
  EXPECT_EQ(supertonic[0].id, "supertonic:F1");
  EXPECT_EQ(supertonic[5].name, "Supertonic Homme 1");
  EXPECT_FALSE(supertonic[9].available);

  std::vector<std::string> speakers;
  for (const auto& voice : piper_voices(true)) {
    ASSERT_TRUE(resolve_voice(voice.id)) << voice.id;
    speakers.push_back(piper_speaker(resolve_voice(voice.id)->rest));
    EXPECT_EQ(voice.lang, "fr-FR");
  }
  EXPECT_EQ(speakers, (std::vector<std::string>{"25", "34", "62", "5", "27", "84"}));
  EXPECT_EQ(to_json(online.front()).as_object().begin()->key(), "id");
}

TEST(PickWindowsVoice, FullLanguageBeforeGenderThenPrimaryThenFrench) {
  auto voice = [](std::string id, std::string lang, Gender gender) {
    return VoiceInfo{std::move(id), EngineKind::windows, "", std::move(lang), gender, true};
  };
  const std::vector<VoiceInfo> voices = {voice("en", "en-US", Gender::female), voice("frm", "fr-FR", Gender::male),
                                         voice("cac", "fr-CA", Gender::female)};
  EXPECT_EQ(pick_windows_voice(voices, "fr-FR", Gender::female)->id, "frm");
  EXPECT_EQ(pick_windows_voice(voices, "FR-ca", Gender::male)->id, "cac");
  EXPECT_EQ(pick_windows_voice(voices, "fr-BE", Gender::female)->id, "cac");
  EXPECT_EQ(pick_windows_voice(voices, "fr-BE", Gender::unknown)->id, "frm");
  EXPECT_EQ(pick_windows_voice(voices, "ja", Gender::female)->id, "frm");  // French
  const std::vector<VoiceInfo> english = {voice("a", "en-GB", Gender::male), voice("b", "en-US", Gender::female)};
  EXPECT_EQ(pick_windows_voice(english, "ja", Gender::female)->id, "a");  // the first voice
  EXPECT_FALSE(pick_windows_voice({}, "fr-FR", Gender::unknown));
  EXPECT_EQ(primary_language("zh_Hant-TW"), "zh");
  EXPECT_EQ(primary_language("FR"), "fr");
}

TEST(VoiceAnswers, MembersInOrderWithEngineAndGenderByName) {
  const VoiceInfo voice{"piper:fr_FR-siwis", EngineKind::piper, "Siwis", "fr-FR", Gender::female, false};
  EXPECT_EQ(json::to_compact(to_json(voice)),
            R"({"id":"piper:fr_FR-siwis","engine":"piper","name":"Siwis","lang":"fr-FR","gender":"female",)"
            R"("available":false})");
  const std::vector<VoicePackLine> packs = {{"fr", "Français", "Voix", "CC-BY 4.0", true, 18'446'744'073'709'551'615u}};
  EXPECT_EQ(json::to_compact(to_json(packs)),
            R"([{"id":"fr","name":"Français","summary":"Voix","licence":"CC-BY 4.0","installed":true,)"
            R"("installed_bytes":18446744073709551615}])");
}

}  // namespace
}  // namespace trovalen::tts
