#include "overlay_engine/valorant_demo.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_engine {
namespace {

TEST(ValorantDemo, TheFiveMatchesFollowFromTheirKillsAndRounds) {
  constexpr std::int64_t now_s = 1'700'000'000;
  const auto matches = demo_valorant_matches(now_s);
  struct Expected {
    std::string_view id, map, agent;
    std::uint32_t rounds, headshots, bodyshots, score;
    bool won;
  };
  const Expected expected[] = {
      {"demo-1", "Ascent", "Jett", 22, 16, 41, 5808, true},  {"demo-2", "Bind", "Jett", 23, 14, 35, 5520, false},
      {"demo-3", "Lotus", "Reyna", 20, 17, 44, 5520, true},  {"demo-4", "Sunset", "Jett", 24, 15, 39, 6144, true},
      {"demo-5", "Haven", "Reyna", 21, 13, 32, 4788, false},
  };
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const ValorantMatch& m = matches[i];
    const Expected& e = expected[i];
    EXPECT_EQ(m.id, e.id);
    EXPECT_EQ(m.map, e.map);
    EXPECT_EQ(m.agent, e.agent);
    EXPECT_EQ(m.rounds, e.rounds) << e.id;
    EXPECT_EQ(m.headshots, e.headshots) << e.id;
    EXPECT_EQ(m.bodyshots, e.bodyshots) << e.id;
    EXPECT_EQ(m.legshots, 3u) << e.id;
    EXPECT_EQ(m.score, e.score) << e.id;
    EXPECT_EQ(m.won, e.won) << e.id;
    EXPECT_FALSE(m.draw) << e.id;
    EXPECT_EQ(m.started_at, now_s - static_cast<std::int64_t>(i + 1) * 2'400) << e.id;
  }
  EXPECT_EQ(matches[0].agent_uuid, "add6443a-41bd-e414-f6ad-e58d267f4e95");
  EXPECT_EQ(matches[4].agent_uuid, "a3bfb853-43b2-7238-a4f1-ad90e9e46bcc");
  EXPECT_EQ(matches[4].started_at, now_s - 12'000);
}

}  // namespace
}  // namespace trovalen::overlay_engine
