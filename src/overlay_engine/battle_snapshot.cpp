#include "overlay_engine/game_records.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_live/gift_scoring.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/tallies.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_store::BattleMode;
using overlay_store::BattleState;
using overlay_store::GameStatus;

// The name a team's gift shows when no service knows its id.
constexpr std::string_view kUnknownGiftName = "Cadeau";

void write_battle_team(json::Writer& out, const SnapshotContext& ctx, const overlay_store::BattleTeam& team,
                       std::uint64_t score, const overlay_store::Tally& tops) {
  out.begin_object();
  out.field("name", team.name);
  out.field("color", team.color);
  if (team.gift_id) {
    auto name = overlay_live::catalogue_gift_name(ctx.state, *team.gift_id);
    write_snap_gift(out.key("gift"), ctx.state,
                    {.id = *team.gift_id, .name = name ? std::move(*name) : std::string(kUnknownGiftName)});
  } else {
    out.key("gift").null();
  }
  out.field("score", score);
  if (const auto* top = overlay_live::tally_leader(tops)) {
    write_snap_user(out.key("top"), top->viewer);
  } else {
    out.key("top").null();
  }
  out.end_object();
}

std::optional<std::uint64_t> battle_left_ms(const BattleState& battle, const overlay_store::BattleSettings& settings,
                                            std::uint64_t now_ms) {
  if (settings.mode != BattleMode::timer) return std::nullopt;
  const std::uint64_t full = std::uint64_t{settings.timer_s} * 1000;
  if (battle.status == GameStatus::idle) return full;
  if (battle.clock.ends_at_ms || battle.clock.left_ms != 0) return clock_left_ms(battle.clock, now_ms);
  return full;
}

}  // namespace

bool battle_has_content(const SnapshotContext& ctx) {
  return read_game_state<BattleState>(ctx).status != GameStatus::idle;
}

void write_battle_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::BattleSettings>();
  const BattleState battle = read_game_state<BattleState>(ctx);
  out.field("title", settings.title);
  out.field("status", game_status_name(battle.status));
  out.key("teams").begin_array();
  for (std::size_t side = 0; side < 2; ++side)
    write_battle_team(out, ctx, settings.teams[side], battle.scores.teams[side], battle.tops.teams[side]);
  out.end_array();
  out.field("mode", overlay_store::enum_name(settings.mode));
  out.field("goal", settings.goal);
  out.nullable("left_ms", battle_left_ms(battle, settings, ctx.now_ms));
  out.field("running_clock", battle.clock.ends_at_ms.has_value());
  if (!battle.winner) {
    out.key("winner").null();
  } else if (battle.winner->team) {
    out.field("winner", static_cast<std::int64_t>(*battle.winner->team));
  } else {
    out.field("winner", std::int64_t{-1});
  }
  std::optional<std::uint64_t> restart_in;
  if (battle.status == GameStatus::finished && battle.restart_at_ms) {
    restart_in = ms_until(*battle.restart_at_ms, ctx.now_ms);
  }
  out.nullable("restart_in_ms", restart_in);
  out.field("round", battle.round);
  std::optional<overlay_store::RuleLink> link;
  if (battle.winner && battle.winner->team && *battle.winner->team < 2)
    link = settings.teams[*battle.winner->team].link;
  write_test_note(out, ctx, battle.winner.has_value(), link);
}

}  // namespace trovalen::overlay_engine
