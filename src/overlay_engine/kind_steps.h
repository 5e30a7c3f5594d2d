// The steps of the kinds that have one; kind_table.cpp puts each in the table by kind.
#pragma once

#include "overlay_engine/snapshot.h"

namespace trovalen::overlay_engine {

void write_jar_snapshot(SnapshotContext& ctx, JsonOut& out);
[[nodiscard]] bool jar_has_content(const SnapshotContext& ctx);

}  // namespace trovalen::overlay_engine
