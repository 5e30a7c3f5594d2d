#include "overlay_engine/game_records.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tallies.h"

#include <algorithm>

namespace trovalen::overlay_engine {

using overlay_store::GameStatus;
using overlay_store::RaceState;

bool race_has_content(const SnapshotContext& ctx) { return read_game_state<RaceState>(ctx).status != GameStatus::idle; }

void write_race_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::RaceSettings>();
  const RaceState race = read_game_state<RaceState>(ctx);
  out.field("title", settings.title);
  out.field("status", game_status_name(race.status));
  out.field("finish", settings.finish_coins);
  const overlay_live::RankedTally ranked = overlay_live::ranked_tally(race.tally, settings.lanes);
  const double finish = static_cast<double>(std::max<std::uint64_t>(settings.finish_coins, 1));
  out.key("runners").begin_array();
  for (std::size_t i = 0; i < ranked.shown; ++i) {
    const overlay_store::TallyEntry& runner = *ranked.entries[i];
    out.begin_object();
    out.field("id", runner.viewer.id);
    write_snap_user(out.key("user"), runner.viewer);
    out.field("total", runner.total);
    out.field("progress", std::min(1.0, static_cast<double>(runner.total) / finish));
    out.end_object();
  }
  out.end_array();
  write_snap_user_or_null(out.key("winner"), race.winner);
  std::optional<std::uint64_t> restart_in;
  if (race.status == GameStatus::finished && race.restart_at_ms) restart_in = ms_until(*race.restart_at_ms, ctx.now_ms);
  out.nullable("restart_in_ms", restart_in);
  out.field("round", race.round);
  write_test_note(out, ctx, race.winner.has_value(), settings.link);
}

}  // namespace trovalen::overlay_engine
