#include "overlay_engine/game_records.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tallies.h"

#include <algorithm>

namespace trovalen::overlay_engine {

using overlay_store::GameStatus;
using overlay_store::ThroneState;

bool throne_has_content(const SnapshotContext& ctx) {
  const ThroneState throne = read_game_state<ThroneState>(ctx);
  return throne.status != GameStatus::idle || throne.king.has_value();
}

void write_throne_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::ThroneSettings>();
  const ThroneState throne = read_game_state<ThroneState>(ctx);
  out.field("title", settings.title);
  out.field("status", game_status_name(throne.status));
  if (throne.king) {
    // The king's coins are those of their contribution; a king no longer among the contributors
    // keeps the stored viewer.
    const auto& entries = throne.tally.entries;
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const overlay_store::TallyEntry& entry) {
      return entry.viewer.id == throne.king->id;
    });
    write_snap_tally(out.key("king"), found != entries.end() ? *found : overlay_store::TallyEntry{*throne.king, 0, 0});
  } else {
    out.key("king").null();
  }
  // One more is asked for, as the king is among the best.
  const overlay_live::RankedTally ranked =
      overlay_live::ranked_tally(throne.tally, std::size_t{settings.challengers} + 1);
  out.key("challengers").begin_array();
  std::size_t written = 0;
  for (std::size_t i = 0; i < ranked.shown && written < settings.challengers; ++i) {
    if (throne.king && ranked.entries[i]->viewer.id == throne.king->id) continue;
    write_snap_tally(out, *ranked.entries[i]);
    ++written;
  }
  out.end_array();
  if (throne.king && throne.announce && ctx.now_ms < throne.announce->until_ms) {
    const overlay_store::Announce& announce = *throne.announce;
    ctx.offer_refresh(announce.until_ms);
    out.key("announce").begin_object();
    out.field("seq", announce.seq);
    write_snap_user(out.key("new"), announce.new_king);
    write_snap_user_or_null(out.key("old"), announce.old_king);
    out.field("remaining_ms", announce.until_ms - ctx.now_ms);
    out.end_object();
  } else {
    out.key("announce").null();
  }
  write_test_note(out, ctx, throne.king.has_value(), settings.link);
}

}  // namespace trovalen::overlay_engine
