#include "stats/stats_queries.h"

#include "base/days.h"
#include "base/json_mapping.h"
#include "base/saturating.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::stats {
namespace {

using boost::json::array;
using boost::json::object;
using std::chrono::sys_days;
using std::chrono::year_month_day;

std::optional<std::uint64_t> optional_sum(std::optional<std::uint64_t> sum, std::uint64_t add) {
  return add_saturating(sum.value_or(0), add);
}

// The views of a live as its figures count them: its own count first, else the imported one.
std::optional<std::uint64_t> views_of(const ZezaRecord& live) { return live.views ? live.views : live.backstage_views; }

// The views a live's conversion divides by its impressions: the imported count first; none
// without impressions.
std::optional<std::uint64_t> conversion_views(const ZezaRecord& live) {
  if (!live.impressions || *live.impressions == 0) return std::nullopt;
  return live.backstage_views ? live.backstage_views : live.views;
}

// The change of a figure in percent against the previous period; none when the previous is 0.
json::Json delta_json(std::optional<double> current, std::optional<double> previous) {
  if (!current || !previous || *previous == 0) return nullptr;
  return (*current - *previous) / *previous * 100.0;
}

std::optional<double> as_double(std::optional<std::uint64_t> value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

json::Json kpi_delta_json(const OverviewKpis& c, const std::optional<OverviewKpis>& p) {
  object out;
  auto plain = [&](const char* key, auto OverviewKpis::*member) {
    if (!p) {
      out.emplace(key, nullptr);
      return;
    }
    out.emplace(key, delta_json(static_cast<double>(c.*member), static_cast<double>((*p).*member)));
  };
  auto optional = [&](const char* key, std::optional<std::uint64_t> OverviewKpis::*member) {
    if (!p) {
      out.emplace(key, nullptr);
      return;
    }
    out.emplace(key, delta_json(as_double(c.*member), as_double((*p).*member)));
  };
  plain("lives", &OverviewKpis::lives);
  plain("stream_ms", &OverviewKpis::stream_ms);
  plain("diamonds", &OverviewKpis::diamonds);
  plain("likes", &OverviewKpis::likes);
  plain("follows", &OverviewKpis::follows);
  plain("gifts", &OverviewKpis::gifts);
  plain("avg_peak_viewers", &OverviewKpis::avg_peak_viewers);
  optional("views", &OverviewKpis::views);
  optional("avg_viewers", &OverviewKpis::avg_viewers);
  optional("impressions", &OverviewKpis::impressions);
  optional("seen_viewers", &OverviewKpis::seen_viewers);
  return out;
}

// The daily series: one row per day of the range, the counted lives' day entries in their rows,
// each live's whole figures on its first day in the range.
struct DayRow {
  std::string day;
  std::uint64_t diamonds = 0, likes = 0, follows = 0, peak_viewers = 0, views = 0, impressions = 0, seen_viewers = 0;
};
BOOST_DESCRIBE_STRUCT(DayRow, (), (day, diamonds, likes, follows, peak_viewers, views, impressions, seen_viewers))

array days_json(const std::vector<const ZezaRecord*>& counted, year_month_day first_day, year_month_day last_day) {
  using Row = DayRow;
  const auto count = static_cast<std::size_t>((sys_days{last_day} - sys_days{first_day}).count() + 1);
  std::vector<Row> rows(count);
  const std::string first_key = day_key(first_day);
  const std::string last_key = day_key(last_day);
  const auto row_of = [&](const std::string& key) -> Row* {
    const auto date = parse_day_key(key);
    if (!date) return nullptr;
    const auto offset = (sys_days{*date} - sys_days{first_day}).count();
    if (offset < 0 || static_cast<std::size_t>(offset) >= rows.size()) return nullptr;
    return &rows[static_cast<std::size_t>(offset)];
  };
  for (const ZezaRecord* live : counted) {
    auto it = live->days.lower_bound(first_key);
    const auto end = live->days.upper_bound(last_key);
    if (it == end) continue;
    Row* first_row = row_of(it->first);
    for (; it != end; ++it) {
      Row* row = row_of(it->first);
      if (!row) continue;
      row->diamonds = add_saturating(row->diamonds, it->second.diamonds);
      row->likes = add_saturating(row->likes, it->second.likes);
      row->follows = add_saturating(row->follows, it->second.follows);
      row->peak_viewers = std::max(row->peak_viewers, it->second.peak_viewers);
    }
    if (!first_row) continue;
    if (const auto views = views_of(*live)) first_row->views = add_saturating(first_row->views, *views);
    if (live->impressions) first_row->impressions = add_saturating(first_row->impressions, *live->impressions);
    if (live->seen_viewers) first_row->seen_viewers = add_saturating(first_row->seen_viewers, *live->seen_viewers);
  }
  array out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& row = rows[i];
    row.day = day_key(year_month_day{sys_days{first_day} + std::chrono::days{static_cast<int>(i)}});
    out.push_back(json::to_json(row));
  }
  return out;
}

// The overview's answer: the range's first and last days, its figures, their change against the
// previous period, the daily series and the scenes.
struct OverviewAnswer {
  std::vector<std::string> range;
  OverviewKpis kpis;
  json::Json delta;
  json::Json days;
  json::Json scenes;
};
BOOST_DESCRIBE_STRUCT(OverviewAnswer, (), (range, kpis, delta, days, scenes))

// One live's detail: its summary, scenes, ten first donors, timeline and boost.
struct DetailAnswer {
  json::Json summary;
  json::Json scenes;
  json::Json donors;
  json::Json timeline;
  std::optional<std::int64_t> boost_ms;
};
BOOST_DESCRIBE_STRUCT(DetailAnswer, (), (summary, scenes, donors, timeline, boost_ms))

}  // namespace

std::optional<std::uint64_t> average_viewers(const ZezaRecord& live) {
  if (live.viewers_ms != 0) {
    const unsigned __int128 sum = static_cast<unsigned __int128>(live.viewers_ms_sum) + live.viewers_ms / 2;
    return static_cast<std::uint64_t>(sum / live.viewers_ms);
  }
  if (live.viewers_last) return live.viewers_last->viewers;
  return std::nullopt;
}

std::optional<double> conversion_of(const ZezaRecord& live) {
  const auto views = conversion_views(live);
  if (!views) return std::nullopt;
  return static_cast<double>(*views) / static_cast<double>(*live.impressions) * 100.0;
}

ZezaSummary summarize_zeza(const ZezaRecord& live) {
  ZezaSummary row;
  row.id = live.id;
  row.started_ms = live.started_ms;
  row.ended_ms = live.ended_ms;
  row.stream_ms = live.totals.connected_ms;
  for (const history::SceneSeg& scene : live.scenes) row.scenes.push_back(scene.scene_name);
  row.diamonds = live.totals.diamonds;
  row.likes = live.totals.likes;
  row.follows = live.totals.follows;
  row.peak_viewers = live.totals.peak_viewers;
  row.views = live.views;
  row.avg_viewers = average_viewers(live);
  row.impressions = live.impressions;
  row.backstage_views = live.backstage_views;
  row.conversion = conversion_of(live);
  row.seen_viewers = live.seen_viewers;
  return row;
}

std::vector<TopDonor> tally_donors(const std::vector<const ZezaRecord*>& lives, std::size_t cap) {
  struct Tally {
    std::string key;
    TopDonor row;
  };
  std::map<std::string, Tally, std::less<>> tallies;
  for (const ZezaRecord* live : lives) {
    for (const auto& [key, donor] : live->donors) {
      Tally& tally = tallies[key];
      tally.key = key;
      if (!donor.nick.empty()) tally.row.nick = donor.nick;
      // The recorded avatars are addresses the live's adapter accepted.
      if (donor.avatar) tally.row.avatar = donor.avatar;
      tally.row.diamonds = add_saturating(tally.row.diamonds, donor.diamonds);
      tally.row.gifts = add_saturating(tally.row.gifts, donor.gifts);
    }
  }
  std::vector<const Tally*> order;
  order.reserve(tallies.size());
  for (const auto& [key, tally] : tallies) order.push_back(&tally);
  const auto before = [](const Tally* a, const Tally* b) {
    if (a->row.diamonds != b->row.diamonds) return a->row.diamonds > b->row.diamonds;
    if (a->row.gifts != b->row.gifts) return a->row.gifts > b->row.gifts;
    if (a->row.nick != b->row.nick) return a->row.nick < b->row.nick;
    return a->key < b->key;
  };
  const std::size_t kept = std::min(cap, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(), before);
  std::vector<TopDonor> rows;
  rows.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    TopDonor row = order[i]->row;
    row.rank = static_cast<std::uint32_t>(i + 1);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<SceneSummary> tally_scenes(const std::vector<const ZezaRecord*>& lives) {
  struct Tally {
    const history::SceneSeg* representative = nullptr;
    std::int64_t started_ms = 0;
    std::uint64_t diamonds = 0, likes = 0, follows = 0, connected_ms = 0, peak_sum = 0;
    std::uint32_t n = 0;
  };
  std::vector<std::pair<std::optional<std::string>, Tally>> tallies;
  for (const ZezaRecord* live : lives) {
    for (const history::SceneSeg& segment : live->scenes) {
      auto found = std::find_if(tallies.begin(), tallies.end(),
                                [&](const auto& entry) { return entry.first == segment.scene_id; });
      if (found == tallies.end()) {
        tallies.emplace_back(segment.scene_id, Tally{&segment, live->started_ms});
        found = std::prev(tallies.end());
      }
      Tally& tally = found->second;
      if (live->started_ms >= tally.started_ms) {
        tally.representative = &segment;
        tally.started_ms = live->started_ms;
      }
      tally.diamonds = add_saturating(tally.diamonds, segment.totals.diamonds);
      tally.likes = add_saturating(tally.likes, segment.totals.likes);
      tally.follows = add_saturating(tally.follows, segment.totals.follows);
      tally.connected_ms = add_saturating(tally.connected_ms, segment.totals.connected_ms);
      tally.peak_sum = add_saturating(tally.peak_sum, segment.totals.peak_viewers);
      ++tally.n;
    }
  }
  std::stable_sort(tallies.begin(), tallies.end(), [](const auto& a, const auto& b) {
    if (a.second.diamonds != b.second.diamonds) return a.second.diamonds > b.second.diamonds;
    if (a.second.connected_ms != b.second.connected_ms) return a.second.connected_ms > b.second.connected_ms;
    return a.second.representative->scene_name < b.second.representative->scene_name;
  });
  std::vector<SceneSummary> rows;
  rows.reserve(tallies.size());
  for (const auto& [id, tally] : tallies) {
    SceneSummary row;
    row.scene_name = tally.representative->scene_name;
    row.game = tally.representative->game;
    row.stream_ms = tally.connected_ms;
    if (tally.connected_ms != 0) {
      const double hours = static_cast<double>(tally.connected_ms);
      row.diamonds_h = static_cast<double>(tally.diamonds) * 3'600'000.0 / hours;
      row.likes_h = static_cast<double>(tally.likes) * 3'600'000.0 / hours;
      row.follows_h = static_cast<double>(tally.follows) * 3'600'000.0 / hours;
    }
    row.avg_peak = tally.n == 0 ? 0 : (tally.peak_sum + tally.n / 2) / tally.n;
    row.lives = tally.n;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<const ZezaRecord*> lives_in(const std::vector<SharedRecord>& lives, const PeriodScope& scope) {
  std::vector<const ZezaRecord*> counted;
  for (const SharedRecord& live : lives) {
    if (history::scope_totals(*live, scope)) counted.push_back(live.get());
  }
  return counted;
}

OverviewKpis compute_kpis(const std::vector<SharedRecord>& lives, const PeriodScope& scope) {
  OverviewKpis k;
  std::uint64_t peak_sum = 0, average_sum = 0, views_converted = 0, conversion_impressions = 0;
  for (const SharedRecord& shared : lives) {
    const ZezaRecord& live = *shared;
    const auto totals = history::scope_totals(live, scope);
    if (!totals) continue;
    ++k.lives;
    k.stream_ms = add_saturating(k.stream_ms, totals->connected_ms);
    k.diamonds = add_saturating(k.diamonds, totals->diamonds);
    k.likes = add_saturating(k.likes, totals->likes);
    k.follows = add_saturating(k.follows, totals->follows);
    k.gifts = add_saturating(k.gifts, totals->gifts);
    peak_sum = add_saturating(peak_sum, totals->peak_viewers);
    if (const auto views = views_of(live)) {
      k.views = optional_sum(k.views, *views);
      ++k.views_lives;
    }
    if (const auto average = average_viewers(live)) {
      average_sum = add_saturating(average_sum, *average);
      ++k.avg_viewers_lives;
    }
    if (live.seen_viewers) {
      k.seen_viewers = optional_sum(k.seen_viewers, *live.seen_viewers);
      ++k.seen_viewers_lives;
    }
    if (live.impressions) {
      k.impressions = optional_sum(k.impressions, *live.impressions);
      ++k.impressions_lives;
    }
    // The conversion takes the imported views first (the views figure above takes the live's own).
    if (const auto views = conversion_views(live)) {
      views_converted = add_saturating(views_converted, *views);
      conversion_impressions = add_saturating(conversion_impressions, *live.impressions);
    }
  }
  k.avg_peak_viewers = k.lives == 0 ? 0 : (peak_sum + k.lives / 2) / k.lives;
  if (k.avg_viewers_lives != 0) k.avg_viewers = (average_sum + k.avg_viewers_lives / 2) / k.avg_viewers_lives;
  if (conversion_impressions != 0) {
    k.conversion = static_cast<double>(views_converted) / static_cast<double>(conversion_impressions) * 100.0;
  }
  return k;
}

json::Json stats_overview_json(const std::vector<SharedRecord>& lives, const PeriodRange& range) {
  const OverviewKpis kpis = compute_kpis(lives, range.scope);
  std::optional<OverviewKpis> previous;
  if (range.previous) previous = compute_kpis(lives, *range.previous);
  const std::vector<const ZezaRecord*> counted = lives_in(lives, range.scope);
  return json::to_json(OverviewAnswer{.range = {day_key(range.first_day), day_key(range.last_day)},
                                      .kpis = kpis,
                                      .delta = kpi_delta_json(kpis, previous),
                                      .days = days_json(counted, range.first_day, range.last_day),
                                      .scenes = json::to_json(tally_scenes(counted))});
}

json::Json list_lives_json(const std::vector<SharedRecord>& lives, const PeriodRange& range) {
  array out;
  for (const ZezaRecord* live : history::lives_newest_first(lives)) {
    if (history::scope_totals(*live, range.scope)) out.push_back(json::to_json(summarize_zeza(*live)));
  }
  return out;
}

std::optional<json::Json> zeza_detail_json(const std::vector<SharedRecord>& lives, std::string_view id) {
  const auto found = std::find_if(lives.begin(), lives.end(), [&](const SharedRecord& live) { return live->id == id; });
  if (found == lives.end()) return std::nullopt;
  const ZezaRecord& live = **found;
  const std::vector<const ZezaRecord*> one{&live};
  return json::to_json(DetailAnswer{.summary = json::to_json(summarize_zeza(live)),
                                    .scenes = json::to_json(tally_scenes(one)),
                                    .donors = json::to_json(tally_donors(one, 10)),
                                    .timeline = json::to_json(live.timeline),
                                    .boost_ms = live.boost_ms});
}

json::Json top_donors_json(const std::vector<SharedRecord>& lives, const PeriodRange& range, std::size_t cap) {
  std::vector<const ZezaRecord*> counted = lives_in(lives, range.scope);
  std::stable_sort(counted.begin(), counted.end(), [](const ZezaRecord* a, const ZezaRecord* b) {
    if (a->started_ms != b->started_ms) return a->started_ms < b->started_ms;
    return a->id < b->id;
  });
  return json::to_json(tally_donors(counted, cap));
}

std::size_t top_donors_cap(std::optional<std::uint32_t> n) {
  if (!n) return 50;
  if (*n == 0) return 1;
  return std::min<std::uint32_t>(*n, 500);
}

bool boost_near_live(const ZezaRecord& live, std::int64_t at_ms) {
  constexpr __int128 kSixHours = 21'600'000;
  const __int128 at = at_ms;
  const __int128 latest = std::max(live.last_ms, live.ended_ms.value_or(0));
  return at >= static_cast<__int128>(live.started_ms) - kSixHours && at <= latest + kSixHours;
}

}  // namespace trovalen::stats
