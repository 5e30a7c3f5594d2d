#include "base/text.h"
#include "live_records/zeza_event.h"
#include "overlay_engine/game_records.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_live::SlotsPlay;

std::string_view slots_outcome_name(overlay_live::SlotsResult outcome) {
  switch (outcome) {
    case overlay_live::SlotsResult::jackpot: return "jackpot";
    case overlay_live::SlotsResult::pair: return "pair";
    case overlay_live::SlotsResult::lost: return "lose";
  }
  return "lose";
}

void write_slot_reels(json::Writer& out, const std::array<std::size_t, 3>& reels) {
  out.begin_array();
  for (const std::size_t reel : reels) out.u64(reel);
  out.end_array();
}

void write_slots_current(json::Writer& out, const overlay_live::ShownPlay& shown, std::uint64_t now_ms) {
  const auto& play = std::get<SlotsPlay>(shown.item.item);
  const SpinTiming timing = spin_timing(shown, play.spin_ms, now_ms);
  const std::string nick = sanitize_text(shown.item.viewer.nick, kNickMaxChars);
  out.begin_object();
  out.field("seq", shown.seq);
  out.key("symbols").begin_array();
  for (const auto& symbol : play.symbols) out.string(symbol);
  out.end_array();
  write_slot_reels(out.key("reels"), play.spin.reels);
  // The first two reels stop during the spin, the last one at its end.
  out.key("stops_ms").begin_array();
  out.u64(play.spin_ms * 6 / 10);
  out.u64(play.spin_ms * 8 / 10);
  out.u64(play.spin_ms);
  out.end_array();
  out.field("spin_ms", play.spin_ms);
  out.field("elapsed_ms", timing.elapsed_ms);
  out.field("result_ms", timing.result_ms);
  out.field("revealed", timing.revealed);
  out.field("outcome", slots_outcome_name(play.spin.outcome));
  write_text_parts(out.key("text"),
                   overlay_live::render_pseudo_text(play.text, nick, overlay_live::slot_symbols_text(play)));
  write_snap_user(out.key("user"), nick, shown.item.viewer.avatar);
  // A launch carries no note of its own: a test draw shows its result like a live one.
  out.key("test_note").null();
  out.end_object();
}

}  // namespace

bool slots_has_content(const SnapshotContext& ctx) {
  const LaunchView view = read_launch_view<SlotsPlay>(ctx);
  return view.current || view.pending != 0;
}

void write_slots_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::SlotsSettings>();
  const LaunchView view = read_launch_view<SlotsPlay>(ctx);
  out.field("size", settings.size);
  out.field("show_launcher", settings.show_launcher);
  out.key("symbols").begin_array();
  for (const auto& symbol : settings.symbols) out.string(symbol.symbol);
  out.end_array();
  if (view.rest) {
    write_slot_reels(out.key("rest"), view.rest->reels);
  } else {
    out.key("rest").null();
  }
  if (view.current) {
    const auto& play = std::get<SlotsPlay>(view.current->item.item);
    offer_spin_refresh(ctx, *view.current, play.spin_ms);
    write_slots_current(out.key("current"), *view.current, ctx.now_ms);
  } else {
    out.key("current").null();
  }
  out.field("pending", view.pending);
}

}  // namespace trovalen::overlay_engine
