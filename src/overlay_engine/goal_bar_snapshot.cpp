#include "base/clock.h"
#include "base/text.h"
#include "gifts/image_urls.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/gift_scoring.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/goals.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_store::GoalSettings;
using overlay_store::GoalState;

// Today's state of the goal as its page shows it, without changing the store: a goal never
// counted, or a daily goal last counted another day, shows from nothing.
GoalState goal_of(const SnapshotContext& ctx, const GoalSettings& settings) {
  if (!ctx.from_live()) return overlay_live::goal_view(ctx.simulation, settings.target);
  const std::string today = date_key(utc_date_of(static_cast<std::int64_t>(ctx.now_ms)));
  const overlay_store::GoalBasis basis = overlay_store::goal_basis(settings, today);
  return ctx.state.stores->state.goals->with([&](const overlay_store::Goals& goals) {
    const auto found = goals.goals.find(ctx.instance.id);
    if (found == goals.goals.end() || (basis.daily && found->second.day != basis.today)) {
      return overlay_store::fresh_goal_state(basis);
    }
    return overlay_store::goals_snapshot(found->second);
  });
}

}  // namespace

bool goal_bar_has_content(const SnapshotContext& ctx) {
  if (!ctx.from_live()) return ctx.simulation && ctx.simulation->goal.has_value();
  const GoalState goal = goal_of(ctx, ctx.settings<GoalSettings>());
  return goal.current != 0 || goal.laps != 0 || goal.celebration.has_value();
}

void write_goal_bar_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<GoalSettings>();
  const GoalState goal = goal_of(ctx, settings);
  out.field("titre", settings.titre);
  out.field("metric", overlay_store::goal_metric_text(settings.metric));
  out.key("gift");
  if (settings.metric.tag == overlay_store::GoalMetric::Tag::gift) {
    const std::uint64_t id = settings.metric.gift_id;
    const auto facts = overlay_live::gift_facts(ctx.state, id);
    const std::string name = overlay_live::catalogue_gift_name(ctx.state, id).value_or("Cadeau");
    write_gift(out, snap_gift(ctx.state, id, name, facts ? facts->diamonds : 0));
  } else {
    out.null();
  }
  out.field("current", goal.current);
  out.field("target", goal.target);
  out.field("laps", goal.laps);
  out.field("on_reach", overlay_store::enum_name(settings.on_reach));
  out.field("reached", goal.current >= goal.target);
  out.field("look", settings.look);
  out.key("paliers").begin_array();
  for (const std::uint64_t palier : settings.paliers) out.u64(palier);
  out.end_array();
  out.field("celebration", settings.celebration);
  out.field("celebration_look", settings.celebration_look);
  out.field("bar_pos", overlay_store::enum_name(settings.bar_pos));
  out.key("celebrate");
  // A celebration plays only while the overlay celebrates.
  if (settings.celebration && goal.celebration) {
    const overlay_store::Celebration& party = *goal.celebration;
    out.begin_object();
    out.field("seq", party.seq);
    out.field("lap", party.lap);
    out.field("target", party.target);
    out.field("at_ms", party.at_ms);
    if (party.hero) {
      out.field("nick", sanitize_text(party.hero->nick, overlay::kSnapNickChars));
      out.nullable("avatar", party.hero->avatar ? gifts::tiktok_cdn_image_url(*party.hero->avatar) : std::nullopt);
      out.field("count", party.hero->count);
    } else {
      out.key("nick").null();
      out.key("avatar").null();
      out.field("count", std::uint64_t{0});
    }
    out.end_object();
  } else {
    out.null();
  }
}

}  // namespace trovalen::overlay_engine
