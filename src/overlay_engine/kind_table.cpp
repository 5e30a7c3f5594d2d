#include "base/json.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snapshot.h"
#include "overlay_store/style.h"

#include <array>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::OverlayKind;

constexpr std::array<KindSteps, overlay_store::kKindCount> make_table() {
  std::array<KindSteps, overlay_store::kKindCount> table{};
  auto set = [&](OverlayKind kind, KindSteps steps) { table[static_cast<std::size_t>(kind)] = steps; };
  set(OverlayKind::jar, {write_jar_snapshot, jar_has_content});
  set(OverlayKind::alerts, {write_alerts_snapshot, alerts_has_content});
  set(OverlayKind::chat, {write_chat_snapshot, chat_has_content});
  set(OverlayKind::events, {write_events_snapshot, events_has_content});
  set(OverlayKind::media, {write_media_snapshot, media_has_content});
  set(OverlayKind::action_feed, {write_action_feed_snapshot, action_feed_has_content});
  set(OverlayKind::wheel, {write_wheel_snapshot, wheel_has_content});
  set(OverlayKind::loup_louve, {write_wheel_snapshot, wheel_has_content});
  set(OverlayKind::slots, {write_slots_snapshot, slots_has_content});
  set(OverlayKind::battle, {write_battle_snapshot, battle_has_content});
  set(OverlayKind::race, {write_race_snapshot, race_has_content});
  set(OverlayKind::throne, {write_throne_snapshot, throne_has_content});
  set(OverlayKind::auction, {write_auction_snapshot, auction_has_content});
  set(OverlayKind::timer, {write_timer_snapshot, timer_has_content});
  set(OverlayKind::goal_bar, {write_goal_bar_snapshot, goal_bar_has_content});
  set(OverlayKind::word_board, {write_word_board_snapshot, word_board_has_content});
  set(OverlayKind::viewers, {write_viewers_snapshot, viewers_has_content});
  set(OverlayKind::cannon, {write_cannon_snapshot, cannon_has_content});
  set(OverlayKind::hearts, {write_hearts_snapshot, hearts_has_content});
  set(OverlayKind::score, {write_score_snapshot, score_has_content});
  set(OverlayKind::tap_card, {write_tap_card_snapshot, tap_card_has_content});
  set(OverlayKind::id_card, {write_id_card_snapshot, id_card_has_content});
  set(OverlayKind::win, {write_win_snapshot, win_has_content});
  set(OverlayKind::leaderboard, {write_leaderboard_snapshot, leaderboard_has_content});
  set(OverlayKind::valorant, {write_valorant_snapshot, valorant_has_content});
  return table;
}

constexpr std::array<KindSteps, overlay_store::kKindCount> kSteps = make_table();

}  // namespace

const KindSteps& kind_steps(OverlayKind kind) { return kSteps[static_cast<std::size_t>(kind)]; }

void write_snapshot(SnapshotContext& ctx, std::string& out) {
  const OverlayKind kind = ctx.instance.kind();
  json::Writer writer(out, json::Writer::Form::page);
  writer.begin_object();
  writer.field("kind", overlay_store::enum_name(kind));
  writer.field("id", ctx.instance.id);
  writer.field("design", ctx.instance.design);
  // The style holds only names, colours and numbers: its stored form is its snapshot form.
  writer.key("style").raw(json::to_compact(overlay_store::write_overlay_style(ctx.instance.style)));
  // A test and a demonstration number their items apart from the live's (and from each other): a
  // page that moves from one to another starts its memory of what it played afresh.
  if (ctx.source == ContentSource::simulation) writer.field("source", "test");
  if (ctx.source == ContentSource::demo) writer.field("source", "demo");
  if (const KindSteps& steps = kind_steps(kind); steps.write) steps.write(ctx, writer);
  writer.end_object();
}

}  // namespace trovalen::overlay_engine
