#include "overlay/deployment.h"
#include "overlay_engine/engine_fixture_for_test.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/valorant_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::overlay_engine {
namespace {

using overlay::PreviewMode;
using overlay_store::OverlayKind;
using overlay_store::ValorantSettings;

std::string va_tail(const std::string& snapshot) {
  const auto at = snapshot.find("\"player\"");
  return at == std::string::npos ? snapshot : snapshot.substr(at);
}

constexpr std::string_view kVaNothingYet =
    R"("rank":null,"rank_icon":null,"rank_icon_large":null,"today":{"rr":0,"wins":0,"losses":0,"draws":0,)"
    R"("kd_x100":null,"hs_pct":null,"acs":null,"agent":null,"agent_icon":null,"agent_portrait":null},)"
    R"("matches":[],"notice":null,)";

// Without the Valorant feature's statistics (an engine set up without them): the player as
// typed, nothing fetched, nothing loading.
TEST(ValorantSnapshot, WithoutFetchedStatisticsTheLivePageShowsThePlayerAsTyped) {
  auto none = engine_overlay("va1", OverlayKind::valorant);
  auto named = engine_overlay("va2", OverlayKind::valorant);
  named.settings.get_if<ValorantSettings>()->name = "Zé \"Ka\"";
  named.settings.get_if<ValorantSettings>()->tag = "EUW1";
  auto untagged = engine_overlay("va3", OverlayKind::valorant);
  untagged.settings.get_if<ValorantSettings>()->name = "Solo";
  EngineFixture f({none, named, untagged});
  EXPECT_EQ(f.run("va1").snapshot_json,
            R"({"kind":"valorant","id":"va1","design":4,"style":{},"look":1,"accent":"#ff4655",)"
            R"("win_color":"#3ee6a8","loss_color":"#ff4655","scale_pct":100,"show_rank":true,"show_today":true,)"
            R"("show_matches":true,"show_extra":true,"player":"",)" +
                std::string(kVaNothingYet) + R"("loading":false})");
  EXPECT_EQ(va_tail(f.run("va2").snapshot_json),
            R"("player":"Zé \"Ka\"#EUW1",)" + std::string(kVaNothingYet) + R"("loading":false})");
  EXPECT_EQ(va_tail(f.run("va3").snapshot_json),
            R"("player":"Solo#",)" + std::string(kVaNothingYet) + R"("loading":false})");
  EXPECT_FALSE(f.run("va2").next_wake_ms.has_value());
}

TEST(ValorantSnapshot, PreviewsShowTheDemonstrationPlayerRankDayAndMatches) {
  auto va = engine_overlay("va1", OverlayKind::valorant);
  EngineFixture f({va});
  // Five matches 40 minutes apart, all within the last day: 3 wins, 91 kills for 73 deaths, 75
  // headshots in 281 shots, 27,780 points in 110 rounds, Jett three times.
  EXPECT_EQ(
      va_tail(f.run("va1", PreviewMode::preview).snapshot_json),
      R"("player":"Pemblor#EUW","rank":{"tier":22,"name":"Ascendant 2","rr":78,"last_change":16},)"
      R"("rank_icon":"https://media.valorant-api.com/competitivetiers/03621f52-342b-cf4e-4f86-9350a49c6d04/22/smallicon.png",)"
      R"("rank_icon_large":"https://media.valorant-api.com/competitivetiers/03621f52-342b-cf4e-4f86-9350a49c6d04/22/largeicon.png",)"
      R"("today":{"rr":22,"wins":3,"losses":2,"draws":0,"kd_x100":125,"hs_pct":27,"acs":253,"agent":"Jett",)"
      R"("agent_icon":"/o/agent/add6443a-41bd-e414-f6ad-e58d267f4e95.png",)"
      R"("agent_portrait":"https://media.valorant-api.com/agents/add6443a-41bd-e414-f6ad-e58d267f4e95/fullportrait.png"},)"
      R"("matches":[)"
      R"({"won":true,"draw":false,"us":13,"them":9,"k":21,"d":14,"a":5,"map":"Ascent","agent":"Jett","agent_icon":"/o/agent/add6443a-41bd-e414-f6ad-e58d267f4e95.png"},)"
      R"({"won":false,"draw":false,"us":10,"them":13,"k":15,"d":17,"a":3,"map":"Bind","agent":"Jett","agent_icon":"/o/agent/add6443a-41bd-e414-f6ad-e58d267f4e95.png"},)"
      R"({"won":true,"draw":false,"us":13,"them":7,"k":24,"d":11,"a":4,"map":"Lotus","agent":"Reyna","agent_icon":"/o/agent/a3bfb853-43b2-7238-a4f1-ad90e9e46bcc.png"},)"
      R"({"won":true,"draw":false,"us":13,"them":11,"k":19,"d":15,"a":7,"map":"Sunset","agent":"Jett","agent_icon":"/o/agent/add6443a-41bd-e414-f6ad-e58d267f4e95.png"},)"
      R"({"won":false,"draw":false,"us":8,"them":13,"k":12,"d":16,"a":6,"map":"Haven","agent":"Reyna","agent_icon":"/o/agent/a3bfb853-43b2-7238-a4f1-ad90e9e46bcc.png"}],)"
      R"("notice":null,"loading":false})");

  // The settings' own player, and as many matches as asked for.
  auto* settings = va.settings.get_if<ValorantSettings>();
  settings->name = "Kyo";
  settings->matches_shown = 2;
  const ValorantView two = valorant_demo_view(*settings, 1'000'000);
  EXPECT_EQ(two.player, "Kyo#EUW");
  EXPECT_EQ(two.window_start_s, 1'000'000 - 86'400);
  settings->matches_shown = 0;
  EngineFixture g({va});
  EXPECT_NE(g.run("va1", PreviewMode::preview).snapshot_json.find(R"("player":"Kyo#EUW",)"), std::string::npos);
  EXPECT_NE(g.run("va1", PreviewMode::preview).snapshot_json.find(R"("matches":[],)"), std::string::npos);
}

ValorantMatch va_match(std::int64_t at_s, std::string agent, std::uint32_t kills, std::uint32_t deaths) {
  ValorantMatch match;
  match.started_at = at_s;
  match.agent = std::move(agent);
  match.kills = kills;
  match.deaths = deaths;
  return match;
}

TEST(ValorantSnapshot, TheDayCountsFromTheWindowStart) {
  constexpr std::int64_t kStart = 5'000;
  struct Case {
    std::string name;
    std::vector<ValorantMatch> matches;
    std::vector<ValorantRrChange> history;
    ValorantToday today;
  };
  ValorantMatch scored = va_match(kStart, "A", 10, 4);
  scored.headshots = 3;
  scored.bodyshots = 5;
  scored.legshots = 1;
  scored.score = 2'001;
  scored.rounds = 10;
  ValorantMatch both = va_match(kStart + 1, "A", 5, 2);
  both.won = true;
  both.draw = true;
  ValorantMatch draw = both;
  draw.won = false;
  const std::vector<Case> cases = {
      {"no death", {va_match(kStart, "A", 12, 0)}, {}, {.losses = 1, .kd_x100 = 1200, .agent = "A"}},
      {"rounded down", {va_match(kStart, "A", 10, 3)}, {}, {.losses = 1, .kd_x100 = 333, .agent = "A"}},
      {"half up, shots and score", {scored}, {}, {.losses = 1, .kd_x100 = 250, .hs_pct = 33, .acs = 200, .agent = "A"}},
      {"won and draw is a win", {both, draw}, {}, {.wins = 1, .draws = 1, .kd_x100 = 250, .agent = "A"}},
      {"ties go to the newest agent",
       {va_match(kStart + 4, "A", 1, 1), va_match(kStart + 3, "B", 1, 1), va_match(kStart + 2, "B", 1, 1),
        va_match(kStart + 1, "A", 1, 1)},
       {},
       {.losses = 4, .kd_x100 = 100, .agent = "A"}},
      {"no match today: the last one's agent, the rating changes still counted",
       {va_match(kStart - 1, "B", 9, 1)},
       {{kStart, 7}, {kStart + 9, -3}, {kStart - 1, 100}},
       {.rr = 4, .agent = "B"}},
      {"no match at all", {}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valorant_today({std::nullopt, c.history, c.matches}, kStart), c.today) << c.name;
  }
}

// The pages load the rank icons and the agents' portraits from the media host themselves.
TEST(ValorantSnapshot, ThePagesPolicyAllowsTheMediaHostsPictures) {
  EXPECT_NE(overlay::kImageSources.find(kValorantMediaBase), std::string_view::npos);
}

}  // namespace
}  // namespace trovalen::overlay_engine
