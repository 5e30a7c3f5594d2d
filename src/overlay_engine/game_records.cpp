#include "overlay_engine/game_records.h"

#include "base/saturating.h"
#include "base/text.h"
#include "gifts/image_urls.h"
#include "live_records/zeza_event.h"
#include "overlay_live/effects_runner.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tallies.h"

namespace trovalen::overlay_engine {

void write_snap_user(json::Writer& out, std::string_view nick, const std::optional<std::string>& avatar) {
  write_user(out, snap_user(nick, avatar));
}

void write_snap_user(json::Writer& out, const overlay_store::Viewer& viewer) {
  write_snap_user(out, viewer.nick, viewer.avatar);
}

void write_snap_user_or_null(json::Writer& out, const std::optional<overlay_store::Viewer>& viewer) {
  if (viewer) {
    write_snap_user(out, *viewer);
  } else {
    out.null();
  }
}

void write_snap_gift(json::Writer& out, const overlay_live::OverlaysState& state, const overlay_store::GiftRef& gift) {
  write_gift(out, snap_gift(state, gift.id, gift.name, gift.diamonds));
}

void write_snap_tally(json::Writer& out, const overlay_store::TallyEntry& entry) {
  out.begin_object();
  write_snap_user(out.key("user"), entry.viewer);
  out.field("total", entry.total);
  out.end_object();
}

std::string_view game_status_name(overlay_store::GameStatus status) {
  switch (status) {
    case overlay_store::GameStatus::idle: return "idle";
    case overlay_store::GameStatus::running: return "running";
    case overlay_store::GameStatus::paused: return "paused";
    case overlay_store::GameStatus::finished: return "finished";
  }
  return "idle";
}

std::optional<overlay_store::GameState> copy_game_of(const SnapshotContext& ctx) {
  return overlay_live::copy_game_state(ctx.state, ctx.instance.id);
}

std::uint64_t ms_until(std::uint64_t at_ms, std::uint64_t now_ms) { return at_ms > now_ms ? at_ms - now_ms : 0; }

std::uint64_t clock_left_ms(const overlay_store::Countdown& clock, std::uint64_t now_ms) {
  return clock.ends_at_ms ? ms_until(*clock.ends_at_ms, now_ms) : clock.left_ms;
}

void write_test_note(json::Writer& out, const SnapshotContext& ctx, bool has_result,
                     const std::optional<overlay_store::RuleLink>& link) {
  if (ctx.source == ContentSource::simulation && has_result && link) {
    out.field("test_note", overlay_live::describe_linked_scene_for_test(ctx.state, *link));
  } else {
    out.key("test_note").null();
  }
}

void write_ranking(json::Writer& out, const overlay_store::Tally& tally, std::size_t limit) {
  const overlay_live::RankedTally ranked = overlay_live::ranked_tally(tally, limit);
  out.begin_array();
  for (std::size_t i = 0; i < ranked.shown; ++i) write_snap_tally(out, *ranked.entries[i]);
  out.end_array();
}

template <class Play>
LaunchView read_launch_view(const SnapshotContext& ctx) {
  LaunchView view;
  auto take = [&](const overlay_live::ShowQueue& queue, const overlay_live::LaunchMarks* marks) {
    if (queue.current && std::holds_alternative<Play>(queue.current->item.item)) view.current = queue.current;
    view.pending = queue.waiting.size();
    if (marks) view.rest = marks->rest;
  };
  if (ctx.from_live()) {
    ctx.state.live.with([&](const overlay_live::LiveData& live) {
      const auto queue = live.shows.find(ctx.instance.id);
      if (queue == live.shows.end()) return;
      const auto marks = live.launch_marks.find(ctx.instance.id);
      take(queue->second, marks == live.launch_marks.end() ? nullptr : &marks->second);
    });
  } else if (ctx.simulation) {
    take(ctx.simulation->shows, &ctx.simulation->launch_marks);
  }
  if (view.current) {
    const auto delay = overlay_live::reveal_delay_ms(view.current->item);
    if (delay && ctx.now_ms >= add_saturating(view.current->from_ms, *delay)) {
      view.rest = overlay_live::draw_rest(view.current->item);
    }
  }
  return view;
}

template LaunchView read_launch_view<overlay_live::WheelSpin>(const SnapshotContext& ctx);
template LaunchView read_launch_view<overlay_live::SlotsPlay>(const SnapshotContext& ctx);

SpinTiming spin_timing(const overlay_live::ShownPlay& shown, std::uint64_t spin_ms, std::uint64_t now_ms) {
  SpinTiming timing;
  timing.elapsed_ms = now_ms > shown.from_ms ? now_ms - shown.from_ms : 0;
  const std::uint64_t length = shown.until_ms > shown.from_ms ? shown.until_ms - shown.from_ms : 0;
  timing.result_ms = length > spin_ms ? length - spin_ms : 0;
  timing.revealed = timing.elapsed_ms >= spin_ms;
  return timing;
}

void offer_spin_refresh(SnapshotContext& ctx, const overlay_live::ShownPlay& shown, std::uint64_t spin_ms) {
  const std::uint64_t reveal_ms = add_saturating(shown.from_ms, spin_ms);
  ctx.offer_refresh(ctx.now_ms < reveal_ms ? reveal_ms : shown.until_ms);
}

}  // namespace trovalen::overlay_engine
