// The viewer points' start-up: the point scale, the points and taps stores with their load
// notices, their live consumers, commands, change emitters and exit saves. The stores are saved
// every pass of the statistics' savers: the points with the statistics, the taps with the
// viewers' visits.
#pragma once

#include "base/locked.h"
#include "points/points_commands.h"
#include "points/scale.h"

#include <memory>

namespace trovalen {
struct StartupContext;
}
namespace trovalen::overlay_live {
struct OverlaysState;
}
namespace trovalen::stats {
class PeriodicSaver;
}

namespace trovalen::points {

class PointsStore;
class ViewerProfileReader;

struct PointsModule {
  PointsScale scale;
  std::shared_ptr<PointsStore> points;
  std::shared_ptr<PointsStore> taps;
  std::shared_ptr<Locked<UndoQueue>> undo;
};

struct PointsSetupDeps {
  std::shared_ptr<const ViewerProfileReader> profiles;    // may be null
  std::shared_ptr<overlay_live::OverlaysState> overlays;  // reads the points and taps; may be null
  std::shared_ptr<stats::PeriodicSaver> stats_saver;      // saves the points; null: only the exit saves them
  std::shared_ptr<stats::PeriodicSaver> visits_saver;     // saves the taps; null: only the exit saves them
};

// Starts the loads of the points and taps stores ahead of setup_points (they depend on nothing
// else), which takes them.
void start_points_loads(StartupContext& ctx);

[[nodiscard]] std::shared_ptr<PointsModule> setup_points(StartupContext& ctx, PointsSetupDeps deps);

}  // namespace trovalen::points
