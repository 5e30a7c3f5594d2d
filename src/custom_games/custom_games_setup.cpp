#include "custom_games/custom_games_setup.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "catalog/catalog_store.h"
#include "custom_games/commands.h"
#include "custom_games/scene_import.h"
#include "custom_games/store.h"
#include "custom_games/transport.h"
#include "custom_games/webhook_delivery.h"
#include "orchestrator/game_router.h"
#include "platform/key_input.h"
#include "platform/processes.h"
#include "presets/scene_store.h"
#include "startup/startup_context.h"

namespace trovalen::custom_games {

std::optional<bool> executable_running(const std::string& exe) {
  auto processes = platform::list_processes();
  if (!processes) return std::nullopt;
  return std::any_of(processes->begin(), processes->end(), [&](const platform::ProcessInfo& process) {
    return platform::same_program_name(process.name, exe);
  });
}

std::shared_ptr<CustomGameStore> setup_custom_games(StartupContext& ctx, CustomGameSetupDeps deps) {
  CustomGameServices services;
  services.router = deps.router;
  services.catalog = deps.catalog;
  services.secrets = ctx.secrets;
  services.app_token = ctx.token;
  services.reserved_ids = std::move(deps.builtin_ids);
  auto transport_services = std::make_shared<TransportServices>();
  transport_services->keys =
      std::make_shared<bridges::KeySender>(deps.key_input ? deps.key_input : platform::system_key_input());
  if (ctx.runtime) transport_services->blocking_pool = ctx.runtime->blocking_pool();
  transport_services->servertap = std::move(deps.servertap);
  transport_services->webhooks = make_webhook_sender();
  transport_services->process_running = &executable_running;
  if (ctx.ui && deps.router) {
    transport_services->emitter =
        std::make_shared<const bridges::SequenceResultEmitter>(ctx.ui, deps.router->last_dispatches_handle());
  }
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
    deps.import_scene->set([import](std::string_view text, const presets::ImportConsent& consent) {
      return import_scene_custom_games(import, text, consent);
    });
  }
  if (deps.export_scene) {
    deps.export_scene->set([store = std::weak_ptr(loaded.store)](std::string_view game, boost::json::object& document) {
      if (auto games = store.lock()) export_scene_custom_game(*games, game, document);
    });
  }
  return loaded.store;
}

}  // namespace trovalen::custom_games
