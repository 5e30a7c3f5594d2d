#include "overlay_engine/kind_steps.h"
#include "overlay_engine/valorant_demo.h"

#include <algorithm>
#include <utility>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::ValorantSettings;

constexpr std::int64_t kDayS = 86'400;
constexpr std::int64_t kDemoRrGapS = 2'400;

std::string riot_id(std::string_view name, std::string_view tag) { return std::string(name) + "#" + std::string(tag); }

// The live overlay: the player as typed. The statistics are not fetched yet, so a player with a
// whole id is still loading.
ValorantView live_view(const ValorantSettings& settings) {
  ValorantView view;
  if (settings.name.empty()) return view;
  view.player = riot_id(settings.name, settings.tag);
  view.loading = !settings.tag.empty();
  return view;
}

void write_today(json::Writer& out, const ValorantToday& today) {
  out.begin_object();
  out.field("rr", today.rr);
  out.field("wins", today.wins);
  out.field("losses", today.losses);
  out.field("draws", today.draws);
  out.nullable("kd_x100", today.kd_x100);
  out.nullable("hs_pct", today.hs_pct);
  out.nullable("acs", today.acs);
  out.nullable("agent", today.agent);
  // The agents' pictures are not served yet.
  out.key("agent_icon").null();
  out.key("agent_portrait").null();
  out.end_object();
}

void write_match(json::Writer& out, const ValorantMatch& match) {
  out.begin_object();
  out.field("won", match.won);
  out.field("draw", match.draw);
  out.field("us", match.rounds_won);
  out.field("them", match.rounds_lost);
  out.field("k", match.kills);
  out.field("d", match.deaths);
  out.field("a", match.assists);
  out.field("map", match.map);
  out.field("agent", match.agent);
  out.key("agent_icon").null();
  out.end_object();
}

// Integer ratio rounded half up, in the 32 bits the figures are kept in.
std::uint32_t rounded_ratio(std::uint32_t above, std::uint32_t below) { return (above + below / 2) / below; }

}  // namespace

ValorantView valorant_demo_view(const ValorantSettings& settings, std::int64_t now_s) {
  ValorantView view;
  view.player = riot_id(settings.name.empty() ? "Pemblor" : settings.name, settings.tag.empty() ? "EUW" : settings.tag);
  ValorantStatsView& stats = view.stats.emplace();
  stats.rank = ValorantRank{22, "Ascendant 2", 78, 16};
  stats.history = {{now_s - kDemoRrGapS, 16}, {now_s - 2 * kDemoRrGapS, -12}, {now_s - 3 * kDemoRrGapS, 18}};
  const auto matches = demo_valorant_matches(now_s);
  stats.matches.assign(matches.begin(), matches.end());
  view.window_start_s = now_s - kDayS;
  return view;
}

ValorantToday valorant_today(const ValorantStatsView& stats, std::int64_t window_start_s) {
  ValorantToday today;
  for (const ValorantRrChange& change : stats.history)
    if (change.date_s >= window_start_s) today.rr += change.last_change;
  std::vector<const ValorantMatch*> day;
  for (const ValorantMatch& match : stats.matches)
    if (match.started_at >= window_start_s) day.push_back(&match);
  if (day.empty()) {
    if (!stats.matches.empty() && !stats.matches.front().agent.empty()) today.agent = stats.matches.front().agent;
    return today;
  }
  std::uint32_t kills = 0, deaths = 0, heads = 0, shots = 0, score = 0, rounds = 0;
  // Agents in the order first met, so that the most recent wins a tie.
  std::vector<std::pair<std::string_view, std::uint32_t>> agents;
  for (const ValorantMatch* match : day) {
    if (match->won) {
      ++today.wins;
    } else if (match->draw) {
      ++today.draws;
    } else {
      ++today.losses;
    }
    kills += match->kills;
    deaths += match->deaths;
    heads += match->headshots;
    shots += match->headshots + match->bodyshots + match->legshots;
    score += match->score;
    rounds += match->rounds;
    auto agent = std::find_if(agents.begin(), agents.end(), [&](const auto& a) { return a.first == match->agent; });
    if (agent == agents.end()) {
      agents.emplace_back(match->agent, 1);
    } else {
      ++agent->second;
    }
  }
  today.kd_x100 = deaths == 0 ? kills * 100 : rounded_ratio(kills * 100, deaths);
  if (shots != 0) today.hs_pct = rounded_ratio(heads * 100, shots);
  if (rounds != 0) today.acs = rounded_ratio(score, rounds);
  const auto played =
      std::max_element(agents.begin(), agents.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  if (!played->first.empty()) today.agent = std::string(played->first);
  return today;
}

bool valorant_has_content(const SnapshotContext& ctx) {
  // Nothing is fetched yet, and a simulation has no statistics: previews show the demonstration.
  return ctx.from_live() && live_view(ctx.settings<ValorantSettings>()).stats.has_value();
}

void write_valorant_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<ValorantSettings>();
  const ValorantView view = ctx.from_live()
                                ? live_view(settings)
                                : valorant_demo_view(settings, static_cast<std::int64_t>(ctx.now_ms / 1'000));
  out.field("look", settings.look);
  out.field("accent", settings.accent);
  out.field("win_color", settings.win_color);
  out.field("loss_color", settings.loss_color);
  out.field("scale_pct", settings.scale_pct);
  out.field("show_rank", settings.show_rank);
  out.field("show_today", settings.show_today);
  out.field("show_matches", settings.show_matches);
  out.field("show_extra", settings.show_extra);
  out.field("player", view.player);
  const ValorantStatsView stats = view.stats.value_or(ValorantStatsView{});
  if (stats.rank) {
    out.key("rank").begin_object();
    out.field("tier", stats.rank->tier);
    out.field("name", stats.rank->name);
    out.field("rr", stats.rank->rr);
    out.field("last_change", stats.rank->last_change);
    out.end_object();
  } else {
    out.key("rank").null();
  }
  // The rank's pictures are not served yet.
  out.key("rank_icon").null();
  out.key("rank_icon_large").null();
  write_today(out.key("today"), view.stats ? valorant_today(stats, view.window_start_s) : ValorantToday{});
  out.key("matches").begin_array();
  const std::size_t shown = std::min<std::size_t>(settings.matches_shown, stats.matches.size());
  for (std::size_t i = 0; i < shown; ++i) write_match(out, stats.matches[i]);
  out.end_array();
  out.nullable("notice", view.notice);
  out.field("loading", view.loading);
}

}  // namespace trovalen::overlay_engine
