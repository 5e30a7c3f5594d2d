// What the statistics page reads of the recorded lives: a live as a row, the top donors and the
// scenes over some lives, the key figures of a period with their change against the period
// before, its daily series, the detail of one live. Pure functions over a snapshot of the lives;
// the JSON forms are the pages'.
#pragma once

#include "base/json.h"
#include "history/periods.h"

#include <boost/describe/class.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::stats {

using history::PeriodRange;
using history::PeriodScope;
using history::SharedRecord;
using history::ZezaRecord;

// One live as a row of the lives list.
struct ZezaSummary {
  std::string id;
  std::int64_t started_ms = 0;
  std::optional<std::int64_t> ended_ms;
  std::uint64_t stream_ms = 0;
  std::vector<std::string> scenes;
  std::uint64_t diamonds = 0;
  std::uint64_t likes = 0;
  std::uint64_t follows = 0;
  std::uint64_t peak_viewers = 0;
  std::optional<std::uint64_t> views;
  std::optional<std::uint64_t> avg_viewers;
  std::optional<std::uint64_t> impressions;
  std::optional<std::uint64_t> backstage_views;
  std::optional<double> conversion;
  std::optional<std::uint64_t> seen_viewers;
};
BOOST_DESCRIBE_STRUCT(ZezaSummary, (),
                      (id, started_ms, ended_ms, stream_ms, scenes, diamonds, likes, follows, peak_viewers, views,
                       avg_viewers, impressions, backstage_views, conversion, seen_viewers))

struct TopDonor {
  std::uint32_t rank = 0;
  std::string nick;
  std::optional<std::string> avatar;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
};
BOOST_DESCRIBE_STRUCT(TopDonor, (), (rank, nick, avatar, diamonds, gifts))

struct SceneSummary {
  std::string scene_name;
  std::optional<std::string> game;
  double diamonds_h = 0;
  double likes_h = 0;
  double follows_h = 0;
  std::uint64_t avg_peak = 0;
  std::uint32_t lives = 0;
  std::uint64_t stream_ms = 0;
};
BOOST_DESCRIBE_STRUCT(SceneSummary, (), (scene_name, game, diamonds_h, likes_h, follows_h, avg_peak, lives, stream_ms))

// The key figures of the lives of a scope.
struct OverviewKpis {
  std::uint32_t lives = 0;
  std::uint64_t stream_ms = 0;
  std::uint64_t diamonds = 0;
  std::uint64_t likes = 0;
  std::uint64_t follows = 0;
  std::uint64_t gifts = 0;
  std::uint64_t avg_peak_viewers = 0;
  std::optional<std::uint64_t> views;
  std::optional<std::uint64_t> avg_viewers;
  std::optional<std::uint64_t> impressions;
  std::uint32_t impressions_lives = 0;
  std::optional<double> conversion;
  std::uint32_t views_lives = 0;
  std::uint32_t avg_viewers_lives = 0;
  std::optional<std::uint64_t> seen_viewers;
  std::uint32_t seen_viewers_lives = 0;
};
BOOST_DESCRIBE_STRUCT(OverviewKpis, (),
                      (lives, stream_ms, diamonds, likes, follows, gifts, avg_peak_viewers, views, avg_viewers,
                       impressions, impressions_lives, conversion, views_lives, avg_viewers_lives, seen_viewers,
                       seen_viewers_lives))

// The live's time-weighted mean viewer count, rounded, else its last count, else none.
[[nodiscard]] std::optional<std::uint64_t> average_viewers(const ZezaRecord& live);
// Views (backstage views first, else the live's own) per impression, in percent.
[[nodiscard]] std::optional<double> conversion_of(const ZezaRecord& live);

[[nodiscard]] ZezaSummary summarize_zeza(const ZezaRecord& live);
// The donors of the lives in the given order, best first, at most `cap`: the last non-empty nick
// and the last avatar met give theirs.
[[nodiscard]] std::vector<TopDonor> tally_donors(const std::vector<const ZezaRecord*>& lives, std::size_t cap);
// One row per scene id over the lives, named after its segment in the most recently started live.
[[nodiscard]] std::vector<SceneSummary> tally_scenes(const std::vector<const ZezaRecord*>& lives);
[[nodiscard]] OverviewKpis compute_kpis(const std::vector<SharedRecord>& lives, const PeriodScope& scope);

// The lives of a scope, in snapshot order.
[[nodiscard]] std::vector<const ZezaRecord*> lives_in(const std::vector<SharedRecord>& lives, const PeriodScope& scope);

// The answers of the commands, from a snapshot (newest first) and the range of the period.
[[nodiscard]] json::Json stats_overview_json(const std::vector<SharedRecord>& lives, const PeriodRange& range);
[[nodiscard]] json::Json list_lives_json(const std::vector<SharedRecord>& lives, const PeriodRange& range);
[[nodiscard]] std::optional<json::Json> zeza_detail_json(const std::vector<SharedRecord>& lives, std::string_view id);
[[nodiscard]] json::Json top_donors_json(const std::vector<SharedRecord>& lives, const PeriodRange& range,
                                         std::size_t cap);

// The top donors' cap for the command's `n`: 50 without one, at least 1, at most 500.
[[nodiscard]] std::size_t top_donors_cap(std::optional<std::uint32_t> n);

// Whether a boost at `at_ms` lies within six hours of the live (before its start, after its last
// activity or end), both bounds included.
[[nodiscard]] bool boost_near_live(const ZezaRecord& live, std::int64_t at_ms);

}  // namespace trovalen::stats
