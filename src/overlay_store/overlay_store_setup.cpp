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

std::shared_ptr<OverlayInstanceStore> setup_overlays(StartupContext& ctx, OverlaySetupLinks links) {
  LoadedInstances loaded = load_overlay_instances(ctx.data_folder, ctx.clock->now_ms());
  for (auto& notice : loaded.notices) ctx.warn(std::move(notice));
  auto store = loaded.store;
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
  register_instance_commands(ctx.commands, {store, ctx.clock});
  register_export_commands(ctx.commands, {store, ctx.clock});
  LoadedGoals goals = load_goals(ctx.data_folder);
  if (goals.notice) ctx.warn(std::move(*goals.notice));
  LoadedStyles styles = load_saved_styles(ctx.data_folder);
  if (styles.notice) ctx.warn(std::move(*styles.notice));
  register_style_commands(ctx.commands, {styles.store, store, ctx.clock});
  setup_overlay_state_files(ctx);
  LoadedWordBoards word_boards = load_word_boards(ctx.data_folder);
  if (word_boards.notice) ctx.warn(std::move(*word_boards.notice));
  // The live's last changes of the goals and word boards are written at exit.
  ctx.exit.add_store_save(exit_slots::overlay_goals, [handle = std::weak_ptr(goals.store)]() -> SaveResult {
    if (auto live_goals = handle.lock()) return live_goals->save_if_changed();
    return {};
  });
  ctx.exit.add_store_save(exit_slots::overlay_goals, [handle = std::weak_ptr(word_boards.store)]() -> SaveResult {
    if (auto boards = handle.lock()) return boards->save_if_changed();
    return {};
  });
  ctx.keep(goals.store);
  ctx.keep(word_boards.store);
  // The Valorant overlays' key, read once; the Valorant commands and fetches take it from here.
  ValorantKeyLoad valorant = load_valorant_key(ctx.data_folder, ctx.secrets.get());
  if (valorant.notice) ctx.warn(std::move(*valorant.notice));
  ctx.keep(std::make_shared<ValorantKey>(std::move(valorant.key)));
  ctx.exit.add_store_save(exit_slots::overlay_instances, [handle = std::weak_ptr(store)]() -> SaveResult {
    if (auto instances = handle.lock()) return instances->save_if_pending();
    return {};
  });
  return store;
}

}  // namespace trovalen::overlay_store
