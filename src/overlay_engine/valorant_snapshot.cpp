#include "overlay_engine/kind_steps.h"
#include "overlay_engine/valorant_demo.h"
#include "overlay_engine/valorant_pictures.h"

#include <algorithm>
#include <utility>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::ValorantSettings;

constexpr std::int64_t kDayS = 86'400;
constexpr std::int64_t kDemoRrGapS = 2'400;

std::string riot_id(std::string_view name, std::string_view tag) { return std::string(name) + "#" + std::string(tag); }

// An agent's picture address, or null when the agent has no id.
void agent_picture(json::Writer& out, std::string_view key, std::string_view uuid, bool portrait) {
  if (uuid.empty()) {
    out.key(key).null();
  } else if (portrait) {
    out.field(key, agent_media_url(uuid, "fullportrait.png"));
  } else {
    out.field(key, agent_icon_route(uuid));
  }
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
  agent_picture(out, "agent_icon", today.agent_uuid, false);
  agent_picture(out, "agent_portrait", today.agent_uuid, true);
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
  agent_picture(out, "agent_icon", match.agent_uuid, false);
  out.end_object();
}

// Integer ratio rounded half up, in the 32 bits the figures are kept in.
std::uint32_t rounded_ratio(std::uint32_t above, std::uint32_t below) { return (above + below / 2) / below; }

// The agent shown for the day: the match's agent (none when it has no name) and its pictures.
void set_today_agent(ValorantToday& today, const ValorantMatch& match) {
  today.agent = match.agent.empty() ? std::nullopt : std::optional(match.agent);
  today.agent_uuid = match.agent_uuid;
}

ValorantView view_of(const SnapshotContext& ctx, const ValorantSettings& settings) {
  if (!ctx.from_live()) return valorant_demo_view(settings, static_cast<std::int64_t>(ctx.now_ms / 1'000));
  if (ctx.valorant) return ctx.valorant->live_view(ctx.instance, settings);
  return unfetched_valorant_view(settings);
}

}  // namespace

ValorantView unfetched_valorant_view(const ValorantSettings& settings) {
  ValorantView view;
  if (!settings.name.empty()) view.player = riot_id(settings.name, settings.tag);
  return view;
}

ValorantView valorant_demo_view(const ValorantSettings& settings, std::int64_t now_s) {
  ValorantView view;
  view.player = riot_id(settings.name.empty() ? "Pemblor" : settings.name, settings.tag.empty() ? "EUW" : settings.tag);
  auto stats = std::make_shared<ValorantStatsView>();
  stats->rank = ValorantRank{22, "Ascendant 2", 78, 16};
  stats->history = {{now_s - kDemoRrGapS, 16}, {now_s - 2 * kDemoRrGapS, -12}, {now_s - 3 * kDemoRrGapS, 18}};
  const auto matches = demo_valorant_matches(now_s);
  stats->matches.assign(matches.begin(), matches.end());
  view.stats = std::move(stats);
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
    if (!stats.matches.empty()) set_today_agent(today, stats.matches.front());
    return today;
  }
  std::uint32_t kills = 0, deaths = 0, heads = 0, shots = 0, score = 0, rounds = 0;
  // Agents in the order first met (with their first match of the day), so that the most recent
  // wins a tie.
  struct Played {
    std::string_view agent;
    std::uint32_t count = 0;
    const ValorantMatch* first = nullptr;
  };
  std::vector<Played> agents;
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
    auto agent = std::find_if(agents.begin(), agents.end(), [&](const Played& a) { return a.agent == match->agent; });
    if (agent == agents.end()) {
      agents.push_back(Played{match->agent, 1, match});
    } else {
      ++agent->count;
    }
  }
  today.kd_x100 = deaths == 0 ? kills * 100 : rounded_ratio(kills * 100, deaths);
  if (shots != 0) today.hs_pct = rounded_ratio(heads * 100, shots);
  if (rounds != 0) today.acs = rounded_ratio(score, rounds);
  const auto played = std::max_element(agents.begin(), agents.end(),
                                       [](const Played& a, const Played& b) { return a.count < b.count; });
  set_today_agent(today, *played->first);
  return today;
}

bool valorant_has_content(const SnapshotContext& ctx) {
  // A simulation has no statistics: previews show the demonstration until the live has some.
  return ctx.from_live() && view_of(ctx, ctx.settings<ValorantSettings>()).stats != nullptr;
}

void write_valorant_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<ValorantSettings>();
  const ValorantView view = view_of(ctx, settings);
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
  static const ValorantStatsView kNoStats;
  const ValorantStatsView& stats = view.stats ? *view.stats : kNoStats;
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
  if (stats.rank && stats.rank->tier != 0) {
    out.field("rank_icon", tier_icon_url(stats.rank->tier, false));
    out.field("rank_icon_large", tier_icon_url(stats.rank->tier, true));
  } else {
    out.key("rank_icon").null();
    out.key("rank_icon_large").null();
  }
  write_today(out.key("today"), view.stats ? valorant_today(stats, view.window_start_s) : ValorantToday{});
  out.key("matches").begin_array();
  const std::size_t shown = std::min<std::size_t>(settings.matches_shown, stats.matches.size());
  for (std::size_t i = 0; i < shown; ++i) write_match(out, stats.matches[i]);
  out.end_array();
  out.nullable("notice", view.notice);
  out.field("loading", view.loading);
}

}  // namespace trovalen::overlay_engine
