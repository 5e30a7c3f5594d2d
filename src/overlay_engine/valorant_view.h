// What a Valorant overlay shows of its player: the rank, the rating changes and the matches (from
// the statistics the Valorant feature fetched, or from the demonstration), with the Riot ID, the
// notice and the loading mark; the day's figures counted from them; and where the live figures
// come from.
#pragma once

#include "overlay_engine/valorant_demo.h"
#include "overlay_store/instance.h"
#include "overlay_store/settings_feeds.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::overlay_engine {

struct ValorantRank {
  std::uint32_t tier = 0;
  std::string name;
  std::int64_t rr = 0;
  std::int64_t last_change = 0;
  friend bool operator==(const ValorantRank&, const ValorantRank&) = default;
};

// A rank rating change and when it happened.
struct ValorantRrChange {
  std::int64_t date_s = 0;
  std::int64_t last_change = 0;
  friend bool operator==(const ValorantRrChange&, const ValorantRrChange&) = default;
};

// What a Valorant overlay shows of its player, from the statistics or the demonstration.
struct ValorantStatsView {
  std::optional<ValorantRank> rank;
  std::vector<ValorantRrChange> history;
  std::vector<ValorantMatch> matches;  // the newest first
};

struct ValorantView {
  std::string player;                              // "name#tag"; empty without a name
  std::shared_ptr<const ValorantStatsView> stats;  // none: nothing fetched yet
  std::optional<std::string> notice;
  bool loading = false;
  std::int64_t window_start_s = 0;  // what counts as today
};

// Where the live Valorant overlays read their player's statistics (the Valorant feature's cache).
class ValorantSource {
 public:
  virtual ~ValorantSource() = default;
  // What the overlay shows now: its Riot ID, the statistics last fetched for it, its notice and
  // loading mark, and the start of its day.
  [[nodiscard]] virtual ValorantView live_view(const overlay_store::OverlayInstance& instance,
                                               const overlay_store::ValorantSettings& settings) const = 0;
};

// The view while no source is set up: the player as typed, nothing fetched.
[[nodiscard]] ValorantView unfetched_valorant_view(const overlay_store::ValorantSettings& settings);

// The demonstration: the settings' player (or a made-up one), a rank, three rating changes and
// five matches, all within the last day.
[[nodiscard]] ValorantView valorant_demo_view(const overlay_store::ValorantSettings& settings, std::int64_t now_s);

// The day's figures: the rating changes and the matches since the window's start.
struct ValorantToday {
  std::int64_t rr = 0;
  std::uint32_t wins = 0;
  std::uint32_t losses = 0;
  std::uint32_t draws = 0;
  std::optional<std::uint32_t> kd_x100;
  std::optional<std::uint32_t> hs_pct;
  std::optional<std::uint32_t> acs;
  std::optional<std::string> agent;  // the most played agent; the last match's when none today
  std::string agent_uuid;            // that agent's id in that match (its pictures); empty: none
  friend bool operator==(const ValorantToday&, const ValorantToday&) = default;
};
[[nodiscard]] ValorantToday valorant_today(const ValorantStatsView& stats, std::int64_t window_start_s);

}  // namespace trovalen::overlay_engine
