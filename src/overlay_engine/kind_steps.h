// The steps of the kinds that have one; kind_table.cpp puts each in the table by kind.
#pragma once

#include "overlay_engine/snapshot.h"
#include "overlay_store/settings_feeds.h"

#include <string>

namespace trovalen::overlay_engine {

void write_jar_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool jar_has_content(const SnapshotContext& ctx);

// ---- Games: wheels, slot machines and the games held in a game state ----------------------------
// The wheel's steps serve the loup-louve wheel too.
void write_wheel_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool wheel_has_content(const SnapshotContext& ctx);
void write_slots_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool slots_has_content(const SnapshotContext& ctx);
void write_battle_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool battle_has_content(const SnapshotContext& ctx);
void write_race_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool race_has_content(const SnapshotContext& ctx);
void write_throne_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool throne_has_content(const SnapshotContext& ctx);
void write_auction_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool auction_has_content(const SnapshotContext& ctx);
void write_timer_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool timer_has_content(const SnapshotContext& ctx);
// The timer's conversion line ("1 PIÈCE = 1,5 SECONDE"), empty when hidden or when the rate gives
// no time; and where its page loads the portrait (empty: none).
[[nodiscard]] std::string timer_rate_text(const overlay_store::TimerSettings& settings);
[[nodiscard]] std::string timer_portrait_src(const overlay_store::TimerPortrait& portrait);

}  // namespace trovalen::overlay_engine
