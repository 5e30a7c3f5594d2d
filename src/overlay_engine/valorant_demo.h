// The made-up matches a Valorant overlay shows in its demonstration, in the shape of the matches
// the statistics service gives, so that the page draws them like real ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace trovalen::overlay_engine {

struct ValorantMatch {
  std::string id;
  std::string map;
  std::string agent;
  std::string agent_uuid;
  std::int64_t started_at = 0;  // Unix seconds
  std::uint32_t rounds = 0;
  std::uint32_t rounds_won = 0;
  std::uint32_t rounds_lost = 0;
  std::uint32_t kills = 0;
  std::uint32_t deaths = 0;
  std::uint32_t assists = 0;
  std::uint32_t headshots = 0;
  std::uint32_t bodyshots = 0;
  std::uint32_t legshots = 0;
  std::uint32_t score = 0;
  bool won = false;
  bool draw = false;
  friend bool operator==(const ValorantMatch&, const ValorantMatch&) = default;
};

// What a demonstration match is made from.
struct DemoMatchLine {
  std::uint32_t n = 1;  // 1 for the most recent
  bool won = false;
  std::uint32_t rounds_won = 0;
  std::uint32_t rounds_lost = 0;
  std::uint32_t kills = 0;
  std::uint32_t deaths = 0;
  std::uint32_t assists = 0;
  std::string_view agent;
  std::string_view agent_uuid;
  std::string_view map;
};

// Match n of the demonstration, 40 minutes apart from now on: its shots and score follow from its
// kills and rounds; never a draw.
[[nodiscard]] ValorantMatch demo_valorant_match(std::int64_t now_s, const DemoMatchLine& line);

// The five matches of the demonstration, the most recent first.
[[nodiscard]] std::array<ValorantMatch, 5> demo_valorant_matches(std::int64_t now_s);

}  // namespace trovalen::overlay_engine
