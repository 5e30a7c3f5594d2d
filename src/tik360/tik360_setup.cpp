#include "tik360/tik360_setup.h"

#include "backup/backup_schedule.h"
#include "points/points_setup.h"
#include "startup/startup_context.h"
#include "tik360/tik360_commands.h"

namespace trovalen::tik360 {

void setup_tik360(StartupContext& ctx, Tik360SetupDeps deps) {
  ImportTargets targets{.points = deps.points->points,
                        .taps = deps.points->taps,
                        .profiles = std::move(deps.profiles),
                        .backup = {},
                        .import_lock = std::make_shared<std::mutex>()};
  if (deps.backup) {
    targets.backup = [context = deps.backup] { return backup::backup_before_tik360_import(*context); };
  }
  register_tik360_commands(ctx.commands, Tik360CommandDeps{.targets = std::move(targets), .dates = ctx.day_clock});
}

}  // namespace trovalen::tik360
