#include "custom_games/custom_games_setup.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "catalog/catalog_store.h"
#include "custom_games/commands.h"
#include "custom_games/scene_import.h"
#include "custom_games/store.h"
#include "custom_games/transport.h"
#include "platform/key_input.h"
#include "presets/scene_store.h"
#include "startup/startup_context.h"

namespace trovalen::custom_games {

std::shared_ptr<CustomGameStore> setup_custom_games(StartupContext& ctx, CustomGameSetupDeps deps) {
  CustomGameServices services;
  services.router = deps.router;
  services.catalog = deps.catalog;
  services.secrets = ctx.secrets;
  services.app_token = ctx.token;
  services.reserved_ids = std::move(deps.builtin_ids);
  auto transport_services = std::make_shared<TransportServices>();
  transport_services->keys = std::make_shared<bridges::KeySender>(platform::system_key_input());
  if (ctx.runtime) transport_services->blocking_pool = ctx.runtime->blocking_pool();
  services.transport_services = std::move(transport_services);
  if (deps.scenes) {
    services.scene_game_ids = [scenes = std::weak_ptr(deps.scenes)] {
      std::vector<std::string> ids;
      if (auto store = scenes.lock()) {
        for (auto& preset : store->presets_snapshot().presets) ids.push_back(std::move(preset.game));
      }
      return ids;
    };
  }
  if (UiEvents* ui = ctx.ui) {
    services.on_change = [ui](const std::vector<CustomGameSummary>& summaries) {
      emit_or_log(*ui, "custom_games_changed", summaries_json(summaries), "trovalen_app::custom_games");
    };
  }
  LoadedCustomGames loaded = load_custom_games(ctx.data_folder, std::move(services));
  for (auto& notice : loaded.notices) ctx.warn(std::move(notice));
  register_custom_game_commands(ctx.commands, {loaded.store, deps.router, ctx.token});
  if (deps.import_scene && deps.scenes) {
    SceneImportDeps import{deps.scenes, deps.catalog, loaded.store, ctx.clock};
    deps.import_scene->set([import](std::string_view text, const std::vector<std::string>& accepted_hosts) {
      return import_scene_custom_games(import, text, accepted_hosts);
    });
  }
  return loaded.store;
}

}  // namespace trovalen::custom_games
