// The steps of the kinds that have one; kind_table.cpp puts each in the table by kind.
#pragma once

#include "overlay_engine/snapshot.h"

namespace trovalen::overlay_engine {

void write_jar_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool jar_has_content(const SnapshotContext& ctx);

// ---- Boards and counters
void write_goal_bar_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool goal_bar_has_content(const SnapshotContext& ctx);
void write_word_board_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool word_board_has_content(const SnapshotContext& ctx);

}  // namespace trovalen::overlay_engine
