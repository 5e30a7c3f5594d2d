#include "overlay_engine/valorant_demo.h"

namespace trovalen::overlay_engine {
namespace {

constexpr std::int64_t kDemoMatchGapS = 2'400;
constexpr std::string_view kJett = "add6443a-41bd-e414-f6ad-e58d267f4e95";
constexpr std::string_view kReyna = "a3bfb853-43b2-7238-a4f1-ad90e9e46bcc";

constexpr std::array<DemoMatchLine, 5> kDemoMatches = {{
    {1, true, 13, 9, 21, 14, 5, "Jett", kJett, "Ascent"},
    {2, false, 10, 13, 15, 17, 3, "Jett", kJett, "Bind"},
    {3, true, 13, 7, 24, 11, 4, "Reyna", kReyna, "Lotus"},
    {4, true, 13, 11, 19, 15, 7, "Jett", kJett, "Sunset"},
    {5, false, 8, 13, 12, 16, 6, "Reyna", kReyna, "Haven"},
}};

}  // namespace

ValorantMatch demo_valorant_match(std::int64_t now_s, const DemoMatchLine& line) {
  ValorantMatch match;
  match.id = "demo-" + std::to_string(line.n);
  match.map = std::string(line.map);
  match.agent = std::string(line.agent);
  match.agent_uuid = std::string(line.agent_uuid);
  match.started_at = now_s - static_cast<std::int64_t>(line.n) * kDemoMatchGapS;
  match.rounds = line.rounds_won + line.rounds_lost;
  match.rounds_won = line.rounds_won;
  match.rounds_lost = line.rounds_lost;
  match.kills = line.kills;
  match.deaths = line.deaths;
  match.assists = line.assists;
  match.headshots = line.kills / 3 + 9;
  match.bodyshots = line.kills + 20;
  match.legshots = 3;
  // An average combat score of 4 per kill plus 180 in each round played.
  match.score = (4 * line.kills + 180) * match.rounds;
  match.won = line.won;
  match.draw = false;
  return match;
}

std::array<ValorantMatch, 5> demo_valorant_matches(std::int64_t now_s) {
  std::array<ValorantMatch, 5> matches;
  for (std::size_t i = 0; i < kDemoMatches.size(); ++i) matches[i] = demo_valorant_match(now_s, kDemoMatches[i]);
  return matches;
}

}  // namespace trovalen::overlay_engine
