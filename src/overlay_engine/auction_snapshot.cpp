#include "overlay_engine/game_records.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_engine {

using overlay_store::AuctionState;
using overlay_store::GameStatus;

bool auction_has_content(const SnapshotContext& ctx) {
  return read_game_state<AuctionState>(ctx).status != GameStatus::idle;
}

void write_auction_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<overlay_store::AuctionSettings>();
  const AuctionState auction = read_game_state<AuctionState>(ctx);
  out.field("item", settings.item);
  out.field("status", game_status_name(auction.status));
  const std::uint64_t left_ms = auction.status == GameStatus::idle ? std::uint64_t{settings.duration_s} * 1000
                                                                   : clock_left_ms(auction.clock, ctx.now_ms);
  out.field("left_ms", left_ms);
  out.field("running_clock", auction.clock.ends_at_ms.has_value());
  write_ranking(out.key("ranking"), auction.tally, settings.rows);
  if (auction.winner) {
    write_snap_tally(out.key("winner"), {auction.winner->viewer, auction.winner->amount, 0});
  } else {
    out.key("winner").null();
  }
  out.field("no_bid", auction.ended && !auction.winner);
  out.field("extended", auction.extended_ms != 0);
  write_test_note(out, ctx, auction.winner.has_value(), settings.link);
}

}  // namespace trovalen::overlay_engine
