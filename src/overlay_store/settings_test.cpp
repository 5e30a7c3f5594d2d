#include "overlay_store/settings.h"

#include "base/json.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_store {
namespace {

Json parse(std::string_view text) { return json::parse_strict(text).value(); }

// The kind reader's two forms and everything else it refuses.
TEST(OverlayKindForms, AcceptsTheNameOrASingleNullMemberOnly) {
  struct Case {
    const char* json;
    std::optional<OverlayKind> kind;
  };
  const Case cases[] = {
      {R"("timer")", OverlayKind::timer},
      {R"({"timer": null})", OverlayKind::timer},
      {R"("loup_louve")", OverlayKind::loup_louve},
      {R"("Timer")", std::nullopt},
      {R"({"timer": 1})", std::nullopt},
      {R"({"timer": null, "chat": null})", std::nullopt},
      {R"({})", std::nullopt},
      {"7", std::nullopt},
      {R"("alert_gift")", std::nullopt},
      {R"(" timer")", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto read = json::from_json<OverlayKind>(parse(c.json));
    ASSERT_EQ(read.has_value(), c.kind.has_value()) << (read ? "" : read.error());
    if (c.kind) {
      EXPECT_EQ(*read, *c.kind);
    }
  }
  EXPECT_EQ(json::from_json<LeaderboardMetric>(parse(R"("points")")).error(),
            "il faut « diamonds », « likes », « top_gift » ou « top_combo », pas « points »");
  EXPECT_EQ(default_instance_name(OverlayKind::wheel), "Roue");
  EXPECT_EQ(default_instance_name(OverlayKind::word_board), "Classement de mots");
  EXPECT_EQ(parse_overlay_kind("word_board"), OverlayKind::word_board);
}

TEST(SettingsRules, ColoursAndCommands) {
  const std::pair<const char*, std::optional<std::string>> colours[] = {{" #FFAA00 ", "#ffaa00"},
                                                                        {"#ffaa0", std::nullopt},
                                                                        {"rouge", std::nullopt},
                                                                        {"#ffaa00x", std::nullopt},
                                                                        {"#gggggg", std::nullopt}};
  for (const auto& [text, colour] : colours) EXPECT_EQ(normalize_color(text), colour) << text;

  const std::pair<const char*, const char*> commands[] = {
      {"  !top  ", "!top"},
      {"\xEF\xBC\x81score", "!score"},
      {"hello", "hello"},
      {"! score", "!score"},
      {"", "!score"},
      {"!abcdefghijklmnopqrst", "!score"},  // 21 characters
      {"!abcdefghijklmnopqrs", "!abcdefghijklmnopqrs"},
      {"!a\xC2\xA0"
       "b",
       "!score"},  // a no-break space inside
  };
  for (const auto& [text, command] : commands) EXPECT_EQ(command_or_default(text, "!score"), command) << text;
}

// Settings null, {}, [] or "x" give the defaults for every kind; their written form reads
// back to the same record.
TEST(OverlaySettingsKinds, DefaultsRoundTripAndOddStoredValuesGiveDefaults) {
  for (std::size_t i = 0; i < kKindCount; ++i) {
    const auto kind = static_cast<OverlayKind>(i);
    SCOPED_TRACE(enum_name(kind));
    const OverlaySettings defaults = default_overlay_settings(kind);
    EXPECT_EQ(parse_overlay_settings(kind, serialize_overlay_settings(defaults)).value(), defaults);
    EXPECT_EQ(normalize_overlay_settings(defaults), defaults) << "defaults are in range";
    for (const char* stored : {"null", "{}"}) EXPECT_EQ(parse_overlay_settings(kind, parse(stored)).value(), defaults);
  }
  for (auto kind : {OverlayKind::viewers, OverlayKind::score}) {
    for (const char* stored : {"[]", R"("x")", "3"}) {
      EXPECT_EQ(parse_overlay_settings(kind, parse(stored)).value(), default_overlay_settings(kind)) << stored;
    }
  }
}

// One damaged member leaves that field at its default and keeps the others.
TEST(OverlaySettingsKinds, ADamagedMemberFallsBackAlone) {
  auto score =
      parse_overlay_settings(OverlayKind::score, parse(R"({"duration_s": "dix", "command": "!moi", "periode": "jour",
                                                "inconnu": 1, "viewer_cooldown_s": -1})"))
          .value();
  const auto* record = score.get_if<ScoreSettings>();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->duration_s, 10u);
  EXPECT_EQ(record->command, "!moi");
  EXPECT_EQ(record->periode, ScorePeriod::jour);
  EXPECT_EQ(record->viewer_cooldown_s, 30u);
  EXPECT_FALSE(serialize_overlay_settings(score).as_object().contains("inconnu")) << "unknown keys are dropped";

  auto viewers = parse_overlay_settings(OverlayKind::viewers, parse(R"({"show_peak": 0, "compact": true})")).value();
  EXPECT_EQ(*viewers.get_if<ViewersSettings>(), (ViewersSettings{true, true, true}));
}

TEST(OverlaySettingsKinds, MembersAreWrittenInAscendingByteOrder) {
  const Json written = serialize_overlay_settings(default_overlay_settings(OverlayKind::leaderboard));
  std::vector<std::string> keys;
  for (const auto& member : written.as_object()) keys.emplace_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"alterner", "alterner_s", "lignes", "metric", "periode", "piece", "titre",
                                            "vue"}))
      << "top_design and lb_design are left out at 0";
  std::vector<std::string> coin;
  for (const auto& member : written.at("piece").as_object()) coin.emplace_back(member.key());
  EXPECT_TRUE(std::is_sorted(coin.begin(), coin.end()));
  EXPECT_EQ(coin.size(), 13u);
}

// ---- The leaderboard's strict reading ----

struct LeaderboardCase {
  const char* name;
  const char* stored;
  bool reads;
  std::function<void(const LeaderboardSettings&)> check = nullptr;
};

TEST(LeaderboardSettingsReading, StrictFieldsFailTheReadOthersFallBack) {
  const LeaderboardCase cases[] = {
      {"empty object", "{}", true, [](const auto& s) { EXPECT_EQ(s, LeaderboardSettings{}); }},
      {"alterner likes", R"({"alterner": "likes"})", true,
       [](const auto& s) { EXPECT_EQ(s.alterner, LeaderboardMetric::likes); }},
      {"alterner unknown", R"({"alterner": "rien"})", true, [](const auto& s) { EXPECT_FALSE(s.alterner); }},
      {"alterner null", R"({"alterner": null})", true, [](const auto& s) { EXPECT_FALSE(s.alterner); }},
      {"metric unknown", R"({"metric": "rien"})", false},
      {"top_design 500", R"({"top_design": 500})", true, [](const auto& s) { EXPECT_EQ(s.top_design, 0); }},
      {"top_design 121", R"({"top_design": 121})", true, [](const auto& s) { EXPECT_EQ(s.top_design, 121); }},
      {"lignes 256", R"({"lignes": 256})", false},
      {"lignes fraction", R"({"lignes": 2.5})", false},
      {"titre null", R"({"titre": null})", false},
      {"periode object", R"({"periode": {"jour": null}})", true,
       [](const auto& s) { EXPECT_EQ(s.periode, LeaderboardPeriod::jour); }},
      {"periode object with a value", R"({"periode": {"jour": 1}})", false},
      {"positional", R"(["likes", "semaine"])", true,
       [](const auto& s) {
         EXPECT_EQ(s.metric, LeaderboardMetric::likes);
         EXPECT_EQ(s.periode, LeaderboardPeriod::semaine);
         EXPECT_EQ(s.lignes, 5);
       }},
      {"eleven values", R"(["likes", "zeza", 5, "", "classique", {}, null, 3, 0, 0, 1])", false},
      {"text", R"("x")", false},
      {"coin salvaged", R"({"piece": {"taille": 50, "glow": "oui", "couleur": 1, "tour_s": 300, "texte": "Vague"}})",
       true,
       [](const auto& s) {
         EXPECT_EQ(s.piece.taille, 50);
         EXPECT_TRUE(s.piece.glow);
         EXPECT_EQ(s.piece.tour_s, 6);
         EXPECT_EQ(s.piece.texte, CoinText::aucun);
       }},
      {"coin not an object", R"({"piece": [false, 10]})", true,
       [](const auto& s) { EXPECT_EQ(s.piece, CoinSettings{}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = parse_overlay_settings(OverlayKind::leaderboard, parse(c.stored));
    ASSERT_EQ(read.has_value(), c.reads) << (read ? "" : read.error());
    if (!read) {
      EXPECT_TRUE(read.error().starts_with("Réglages invalides : ")) << read.error();
      continue;
    }
    if (c.check) c.check(*read->get_if<LeaderboardSettings>());
  }
  EXPECT_NE(parse_overlay_settings(OverlayKind::leaderboard, parse(R"({"metric": "rien"})"))
                .error()
                .find("il faut « diamonds », « likes », « top_gift » ou « top_combo », pas « rien »"),
            std::string::npos)
      << "a refused name lists the accepted ones";
}

TEST(LeaderboardSettingsRules, BringEveryFieldIntoRange) {
  LeaderboardSettings s;
  s.lignes = 0;
  s.titre = std::string(70, 'x');
  s.piece.tour_s = 1;
  s.piece.taille = 50;
  s.piece.contour_px = 13;
  s.piece.contour = " #FFAA00 ";
  s.piece.glow_couleur = "rouge";
  s.alterner_s = 61;
  s.metric = LeaderboardMetric::likes;
  s.alterner = LeaderboardMetric::likes;
  s.top_design = 121;
  s.lb_design = 301;
  auto normalized = *normalize_overlay_settings(leaderboard_settings(s)).get_if<LeaderboardSettings>();
  EXPECT_EQ(normalized.lignes, 1);
  EXPECT_EQ(normalized.titre.size(), 60u);
  EXPECT_EQ(normalized.piece.tour_s, 2);
  EXPECT_EQ(normalized.piece.taille, 80);
  EXPECT_EQ(normalized.piece.contour_px, 12);
  EXPECT_EQ(normalized.piece.contour, "#ffaa00");
  EXPECT_EQ(normalized.piece.glow_couleur, "");
  EXPECT_EQ(normalized.alterner_s, 60);
  EXPECT_FALSE(normalized.alterner);
  EXPECT_EQ(normalized.top_design, 0);
  EXPECT_EQ(normalized.lb_design, 0);

  s = LeaderboardSettings{};
  s.lignes = 11;
  s.lb_design = 300;
  s.piece.tour_s = 31;
  s.piece.taille = 401;
  normalized = *normalize_overlay_settings(leaderboard_settings(s)).get_if<LeaderboardSettings>();
  EXPECT_EQ(normalized.lignes, 10);
  EXPECT_EQ(normalized.lb_design, 300);
  EXPECT_EQ(normalized.piece.tour_s, 30);
  EXPECT_EQ(normalized.piece.taille, 400);
}

TEST(ScoreSettingsRules, BringEveryFieldIntoRange) {
  auto read = parse_overlay_settings(
                  OverlayKind::score,
                  parse(R"({"command": "", "duration_s": 2, "viewer_cooldown_s": 601, "global_cooldown_s": 61})"))
                  .value();
  const auto normalized = *normalize_overlay_settings(read).get_if<ScoreSettings>();
  EXPECT_EQ(normalized, (ScoreSettings{"!score", 3, 600, 60, ScorePeriod::toujours}));
}

}  // namespace
}  // namespace trovalen::overlay_store
