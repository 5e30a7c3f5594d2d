#include "history/history_setup.h"

#include "base/clock.h"
#include "history/backstage_commands.h"
#include "presets/active_scene.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

namespace trovalen::history {

HistorySetup setup_history(StartupContext& ctx, std::shared_ptr<const presets::ActiveSceneSource> scenes) {
  auto loaded =
      HistoryStore::load(ctx.data_folder / "history" / "lives", HistoryClock(ctx.clock, ctx.day_clock->zone()));
  for (std::string& warning : loaded.warnings) ctx.warn(std::move(warning));
  std::shared_ptr<HistoryStore> store = loaded.store;
  auto active = std::make_shared<ActiveSceneCache>(scenes ? scenes->active_scene() : no_active_scene());
  add_history_consumer(*ctx.live, store, active);
  register_backstage_commands(ctx.commands, store);

  // At exit the live in progress ends once, just before the history is first written.
  std::weak_ptr<HistoryStore> weak = store;
  ctx.exit.add_step(
      ExitPass::first_save, exit_slots::close_live_in_history,
      [weak] {
        if (auto history = weak.lock()) history->finish_zeza_now();
      },
      exit_slots::history.lane);
  ctx.exit.add_store_save(exit_slots::history, [weak]() -> SaveResult {
    if (auto history = weak.lock()) return history->save_zeza_history();
    return {};
  });
  ctx.keep(store);
  return HistorySetup{store, [weak, active](const ActiveScene& scene) {
                        active->set(scene);
                        if (auto history = weak.lock()) history->set_active_scene(scene);
                      }};
}

}  // namespace trovalen::history
