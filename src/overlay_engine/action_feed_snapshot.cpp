#include "base/saturating.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_live::ActionRow;
using overlay_live::ActionRows;
using overlay_live::ActionStatus;
using overlay_live::LiveData;
using overlay_store::FeedSettings;

constexpr std::string_view kStatusNames[] = {"pending", "ok", "failed"};

struct RowView {
  std::uint64_t seq = 0;
  std::string action;
  std::string game;
  overlay::SnapUser user;
  ActionStatus status = ActionStatus::pending;
  std::string message;
};

template <class F>
auto with_action_rows(const SnapshotContext& ctx, F&& f) {
  static const ActionRows kNoRows;
  if (!ctx.from_live()) return f(ctx.simulation ? ctx.simulation->action_rows : kNoRows);
  return ctx.state.live.with([&](const LiveData& live) { return f(live.action_rows); });
}

}  // namespace

std::vector<const ActionRow*> visible_action_rows(const ActionRows& rows, const FeedSettings& settings,
                                                  std::uint64_t now_ms) {
  std::vector<const ActionRow*> shown;
  const std::uint64_t lifetime_ms = mul_saturating(settings.lifetime_s, 1000);
  for (const ActionRow& row : rows) {
    if (shown.size() >= settings.max_rows) break;
    if (lifetime_ms != 0 && now_ms >= add_saturating(row.at_ms, lifetime_ms)) continue;
    if (settings.hide_failed && row.status == ActionStatus::failed) continue;
    shown.push_back(&row);
  }
  return shown;
}

bool action_feed_has_content(const SnapshotContext& ctx) {
  return with_action_rows(ctx, [&](const ActionRows& rows) {
    return !visible_action_rows(rows, ctx.settings<FeedSettings>(), ctx.now_ms).empty();
  });
}

void write_action_feed_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<FeedSettings>();
  const std::vector<RowView> rows = with_action_rows(ctx, [&](const ActionRows& ring) {
    std::vector<RowView> shaped;
    for (const ActionRow* row : visible_action_rows(ring, settings, ctx.now_ms))
      shaped.push_back(
          {row->seq, row->action, row->game, snap_user(row->viewer), row->status, row->message.value_or("")});
    return shaped;
  });
  out.field("show_game", settings.show_game);
  out.field("show_user", settings.show_user);
  out.key("rows").begin_array();
  for (const RowView& row : rows) {
    out.begin_object();
    out.field("seq", row.seq);
    out.field("action", row.action);
    out.field("game", row.game);
    write_user(out.key("user"), row.user);
    out.field("status", kStatusNames[static_cast<std::size_t>(row.status)]);
    out.field("message", row.message);
    out.end_object();
  }
  out.end_array();
}

}  // namespace trovalen::overlay_engine
