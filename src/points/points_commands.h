// The commands of the ranking page: the boards by period (ranked, searched, joined with the
// viewers' profiles), their reset, one viewer's removal with undo and value set by hand, the CSV
// export, and the point scale in use (read only).
#pragma once

#include "base/locked.h"
#include "points/edits.h"
#include "points/scale.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::points {

class PointsStore;
class ViewerProfileReader;

// The removals that can still be undone, in memory only, oldest first.
struct UndoEntry {
  RemovalRecord points;
  RemovalRecord taps;
  std::uint64_t token = 0;
};
struct UndoQueue {
  std::uint64_t last_token = 0;
  std::deque<UndoEntry> entries;
};
inline constexpr std::size_t kUndoEntries = 20;

struct PointsCommandDeps {
  std::shared_ptr<PointsStore> points;
  std::shared_ptr<PointsStore> taps;
  std::shared_ptr<const ViewerProfileReader> profiles;  // may be null: no viewer has a profile
  std::shared_ptr<Locked<UndoQueue>> undo = std::make_shared<Locked<UndoQueue>>();
  PointsScale scale;  // the scale the live awards points by, fixed for the run
};

// The scale as the ranking page reads it: {"diamond", "like", "follow", "share", "subscribe",
// "chat"}, each a number of points.
[[nodiscard]] boost::json::value points_scale_json(const PointsScale& scale);

// The rows limit of a command's `n`: absent 10, 0 gives 1, at most 50,000.
[[nodiscard]] std::uint64_t row_limit(std::optional<std::uint32_t> n);

void register_points_commands(commands::CommandTable& table, PointsCommandDeps deps);

}  // namespace trovalen::points
