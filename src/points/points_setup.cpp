#include "points/points_setup.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "overlay_live/chat_commands.h"
#include "overlay_live/overlays_state.h"
#include "points/card_boards.h"
#include "points/live_awards.h"
#include "points/points_tasks.h"
#include "points/store.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"
#include "stats/store_saver.h"

namespace trovalen::points {
namespace {

using namespace std::chrono_literals;

std::function<OpenedStore()> store_load(const StartupContext& ctx, const char* folder, const char* feature) {
  return [path = ctx.data_folder / folder, day_clock = ctx.day_clock, clock = ctx.clock, feature] {
    return open_points_store(path, day_clock, clock, feature);
  };
}

std::shared_ptr<PointsStore> open_store(StartupContext& ctx, const char* folder, const char* feature) {
  OpenedStore opened = ctx.early_loads->take(folder, store_load(ctx, folder, feature));
  for (std::string& notice : opened.notices) ctx.warn(std::move(notice));
  opened.store->notice_sink = [warnings = ctx.warnings](std::string notice) {
    warnings->with([&](auto& list) { list.push_back(std::move(notice)); });
  };
  return std::move(opened.store);
}

// The store's day change and unforced save in each pass of `saver`, at `position`.
void save_with(const std::shared_ptr<stats::PeriodicSaver>& saver, int position, std::string name,
               const std::shared_ptr<PointsStore>& store) {
  std::weak_ptr<PointsStore> weak = store;
  saver->add({position, std::move(name),
              [weak] {
                if (auto kept = weak.lock()) check_day_change(*kept);
              },
              [weak]() -> stats::SaverResult {
                if (auto kept = weak.lock()) return points_store_save(*kept, false);
                return {};
              },
              [weak] {
                auto kept = weak.lock();
                return kept && points_store_pending(*kept);
              }});
  store->saver_wake.hook.set([weak_saver = std::weak_ptr<stats::PeriodicSaver>(saver)] {
    if (auto kept = weak_saver.lock()) kept->wake();
  });
}

}  // namespace

void start_points_loads(StartupContext& ctx) {
  for (auto [folder, feature] : {std::pair{"points", "Points"}, std::pair{"taps", "Tapotages"}}) {
    ctx.early_loads->start(folder, ctx.runtime, store_load(ctx, folder, feature));
  }
}

std::shared_ptr<PointsModule> setup_points(StartupContext& ctx, PointsSetupDeps deps) {
  auto module = std::make_shared<PointsModule>();
  LoadedScale scale = load_scale(ctx.data_folder / "points.json");
  if (scale.notice) ctx.warn(std::move(*scale.notice));
  module->scale = scale.scale;
  module->points = open_store(ctx, "points", "Points");
  module->taps = open_store(ctx, "taps", "Tapotages");
  module->undo = std::make_shared<Locked<UndoQueue>>();

  add_points_consumers(*ctx.live, module->points, module->taps, module->scale, ctx.clock);
  register_points_commands(ctx.commands,
                           PointsCommandDeps{module->points, module->taps, deps.profiles, module->undo, module->scale});
  ctx.exit.add_store_save(exit_slots::points, [points = module->points] { return points_store_save(*points, true); });
  ctx.exit.add_store_save(exit_slots::taps, [taps = module->taps] { return points_store_save(*taps, true); });
  if (deps.overlays) {
    overlay_live::set_tap_totals(*deps.overlays, module->taps);
    overlay_live::set_point_totals(*deps.overlays, module->points);
    deps.overlays->card_boards.store(card_boards(module->points, module->taps));
  }
  if (deps.stats_saver) save_with(deps.stats_saver, stats::saver_position::points, "des points", module->points);
  if (deps.visits_saver) save_with(deps.visits_saver, stats::saver_position::taps, "des tapotages", module->taps);

  if (ctx.runtime && ctx.ui) {
    UiEvents* ui = ctx.ui;
    ctx.runtime->spawn(change_emitter([ui] { emit_or_log(*ui, "points_changed", nullptr); },
                                      module->points->changes().subscribe(), 500ms, ctx.token));
    ctx.runtime->spawn(change_emitter([ui] { emit_or_log(*ui, "taps_changed", nullptr); },
                                      module->taps->changes().subscribe(), 500ms, ctx.token));
  }
  return module;
}

}  // namespace trovalen::points
