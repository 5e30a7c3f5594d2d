#include "overlay_store/overlay_store_setup.h"

#include "audio/audio_setup.h"
#include "base/clock.h"
#include "base/ui_events.h"
#include "overlay_store/commands.h"
#include "overlay_store/export_commands.h"
#include "overlay_store/goals.h"
#include "overlay_store/library_users.h"
#include "overlay_store/state_writer.h"
#include "overlay_store/store.h"
#include "overlay_store/style_commands.h"
#include "overlay_store/styles_store.h"
#include "overlay_store/valorant_key.h"
#include "overlay_store/word_boards.h"
#include "presets/scene_store.h"
#include "startup/exit_entries.h"
#include "startup/startup_context.h"

#include <algorithm>
#include <string_view>

namespace trovalen::overlay_store {

std::shared_ptr<const OverlayStores> setup_overlays(StartupContext& ctx, OverlaySetupLinks links) {
  auto stores = std::make_shared<OverlayStores>();
  stores->deletions = std::make_shared<OverlayDeletionListeners>();
  LoadedInstances loaded = load_overlay_instances(ctx.data_folder, ctx.clock->now_ms());
  for (auto& notice : loaded.notices) ctx.warn(std::move(notice));
  auto store = loaded.store;
  stores->instances = store;
  if (UiEvents* ui = ctx.ui) {
    store->set_change_listener([ui](const InstanceList& instances) {
      emit_or_log(*ui, "overlays_changed", write_overlay_instances(instances), "trovalen_app::overlays_v2::instance");
    });
  }
  if (links.audio) {
    links.audio->overlay_sound_users->replace(instance_sound_users(store));
    links.audio->overlay_media_users->replace(instance_media_users(store));
  }
  if (links.scenes) {
    links.scenes->set_overlay_check([store](std::string_view id) {
      const InstanceSnapshot list = store->snapshot();
      return std::any_of(list->begin(), list->end(),
                         [&](const OverlayInstance& instance) { return instance.id == id; });
    });
  }
  // The state files' writer comes first: each store tells its saver of its changes.
  auto files = std::make_shared<OverlayStateFiles>();
  LoadedGoals goals = load_goals(ctx.data_folder, files->changes());
  if (goals.notice) ctx.warn(std::move(*goals.notice));
  LoadedStyles styles = load_saved_styles(ctx.data_folder);
  if (styles.notice) ctx.warn(std::move(*styles.notice));
  stores->styles = styles.store;
  stores->state = setup_overlay_state_files(ctx, files, goals.store);
  stores->game_statuses = game_statuses(*stores->state.games);
  const OverlayStateStores& state = stores->state;
  const InstanceCommandDeps deps{.store = store,
                                 .clock = ctx.clock,
                                 .goals = state.goals,
                                 .jars = state.jars,
                                 .word_boards = state.word_boards,
                                 .games = state.games,
                                 .day_clock = ctx.day_clock,
                                 .deletions = stores->deletions};
  register_instance_commands(ctx.commands, deps);
  register_export_commands(ctx.commands, deps);
  register_style_commands(ctx.commands, {styles.store, store, ctx.clock});
  // The Valorant overlays' key, read once; the Valorant commands and fetches take it from here.
  ValorantKeyLoad valorant = load_valorant_key(ctx.data_folder, ctx.secrets.get());
  if (valorant.notice) ctx.warn(std::move(*valorant.notice));
  stores->valorant = std::make_shared<ValorantKey>(std::move(valorant.key));
  ctx.exit.add_store_save(exit_slots::overlay_instances, [handle = std::weak_ptr(store)]() -> SaveResult {
    if (auto instances = handle.lock()) return instances->save_if_pending();
    return {};
  });
  return stores;
}

}  // namespace trovalen::overlay_store
