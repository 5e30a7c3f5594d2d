#include "app/state_builder.h"

#include "app/dock_level_ups.h"
#include "app/servertap_link.h"
#include "async/runtime.h"
#include "audio/audio_setup.h"
#include "auto_connect.h"
#include "backup/backup_setup.h"
#include "base/clock.h"
#include "base/hook_slot.h"
#include "base/logging.h"
#include "bridges/bridges_setup.h"
#include "catalog/catalog_setup.h"
#include "commands/shared_helpers.h"
#include "custom_games/custom_games_setup.h"
#include "desktop/desktop_commands.h"
#include "giftboards/giftboards_setup.h"
#include "gifts/gift_setup.h"
#include "history/history_setup.h"
#include "keyboard/capture.h"
#include "minecraft/minecraft_setup.h"
#include "mod_settings/mod_settings_setup.h"
#include "orchestrator/game_router.h"
#include "orchestrator/orchestrator_setup.h"
#include "overlay/overlay_setup.h"
#include "overlay/route_registry.h"
#include "overlay_dock/overlay_dock_setup.h"
#include "overlay_engine/engine.h"
#include "overlay_engine/overlay_engine_setup.h"
#include "overlay_live/overlay_live_setup.h"
#include "overlay_live/overlays_state.h"
#include "overlay_media/overlay_media_setup.h"
#include "overlay_store/overlay_store_setup.h"
#include "platform/folders.h"
#include "platform/secret_store.h"
#include "points/points_setup.h"
#include "points/stats_profiles.h"
#include "presets/presets_setup.h"
#include "settings_setup.h"
#include "startup/live_consumers.h"
#include "stats/stats_setup.h"
#include "tiktok_account_setup.h"
#include "top_boards/stats_leaderboards.h"
#include "top_boards/top_boards_setup.h"
#include "tts/tts_setup.h"
#include "zeza/zeza_task.h"
#include "zeza/zeza_wiring.h"
#include "zeza_control.h"

#include <system_error>

namespace trovalen {
namespace {

namespace fs = std::filesystem;

constexpr auto state_builder_log = logging::logger<"trovalen_app">;

}  // namespace

SetupEnv SetupEnv::from_system(async::Runtime& runtime, UiEvents& ui) {
  SetupEnv env;
  env.app_data_dir = platform::app_data_dir();
  env.app_local_data_dir = platform::app_local_data_dir();
  env.local_data_dir = platform::local_data_dir();
  env.documents_dir = platform::documents_dir();
  env.secrets = std::shared_ptr<platform::SecretStore>(platform::default_secret_store());
  auto clock = std::make_shared<SystemClock>();
  env.clock = clock;
  env.day_clock = clock;
  env.runtime = &runtime;
  env.ui = &ui;
  env.gift_network = true;
#ifdef TROVALEN_SOURCE_RESOURCE_DIR
  env.resource_dir = locate_resource_dir(platform::executable_path(), fs::path(TROVALEN_SOURCE_RESOURCE_DIR));
#else
  env.resource_dir = locate_resource_dir(platform::executable_path(), std::nullopt);
#endif
  return env;
}

std::optional<fs::path> locate_resource_dir(const std::optional<fs::path>& executable,
                                            const std::optional<fs::path>& dev_fallback) {
  std::error_code ec;
  if (executable) {
    fs::path beside = executable->parent_path() / "resources";
    if (fs::is_directory(beside, ec)) return beside;
  }
  if (dev_fallback && fs::is_directory(*dev_fallback, ec)) return dev_fallback;
  return std::nullopt;
}

std::expected<std::shared_ptr<AppState>, std::string> setup_state(const SetupEnv& env, async::CancellationToken token) {
  // The data folder: without it nothing can be kept, so the start stops here.
  if (!env.app_data_dir) return std::unexpected(std::string("dossier de données introuvable"));
  const fs::path& data_folder = *env.app_data_dir;
  std::error_code ec;
  fs::create_directories(data_folder, ec);
  if (ec) return std::unexpected(fmt::format("{} : {}", data_folder.string(), ec.message()));

  auto state = std::make_shared<AppState>();

  StartupContext ctx{data_folder,
                     env.app_local_data_dir,
                     env.local_data_dir,
                     env.documents_dir,
                     env.secrets,
                     env.clock,
                     env.day_clock,
                     env.runtime,
                     env.ui,
                     token,
                     env.gift_network,
                     state->commands,
                     state->exit_entries,
                     std::make_shared<LiveConsumers>(),
                     std::make_shared<StartupWarnings>(),
                     std::make_shared<overlay::RouteRegistry>(),
                     state->owners};

  // Requests to the live task (connect, disconnect, reload the rules); the live task is its only
  // receiver. After each scene change the live task reloads the active scene's rules.
  ZezaControlChannel zeza_control{kZezaControlCapacity};
  auto reload_rules = [zeza_control] {
    return zeza::send_zeza_command(zeza_control, ZezaControl{ZezaControl::ReloadRules{}});
  };

  // The registries the features fill are kept with their handles.
  ctx.keep(ctx.live);
  ctx.keep(ctx.warnings);

  // The features in their start-up order. The backups come first, before any store is loaded;
  // then the settings, whose notice, when there is one, is the first start-up warning.
  ctx.keep(backup::setup_backup(ctx));
  commands::register_shared_commands(ctx.commands);
  desktop::setup_desktop(ctx);
  state->settings = setup_settings(ctx);
  // The gift list asks for the room of the live being watched; the live is set up last.
  auto room_of_live = std::make_shared<HookSlot<std::optional<std::string>(const std::string&)>>();
  auto gifts = gifts::setup_gifts(ctx, state->settings, [room_of_live](const std::string& user_name) {
    return room_of_live->call(user_name).value_or(std::nullopt);
  });
  ctx.keep(gifts);
  // The game catalogues: the built-in games, whose ids no game added later may take, and the
  // store of games added while the application runs.
  auto catalogs = catalog::setup_catalog(ctx, [dir = env.resource_dir](std::string_view relative) {
    return dir ? std::optional(*dir / relative) : std::nullopt;
  });
  ctx.keep(catalogs.builtin_catalogs);
  ctx.keep(catalogs.catalog_store);
  ctx.keep(mod_settings::setup_mod_settings(ctx, catalogs));
  // The game router: every game the matched actions can reach.
  orchestrator::GameRouterOptions router_options;
  router_options.reserved_ids = catalogs.builtin_ids;
  bridges::setup_bridges(ctx, *catalogs.builtin_catalogs, router_options);
  auto game_router = orchestrator::setup_orchestrator(ctx, std::move(router_options));
  ctx.keep(game_router);
  // The scenes come after the game catalogues, which hand them their games and actions.
  presets::SceneCommandHooks scene_hooks;
  auto import_scene = std::make_shared<presets::ImportSceneSlot>();  // the custom games' scene import
  scene_hooks.import_scene = import_scene;
  auto export_scene = std::make_shared<presets::ExportSceneSlot>();  // the custom games' part of an export
  scene_hooks.export_scene = export_scene;
  scene_hooks.send_reload_rules = reload_rules;
  // The lives history, set up after the scenes, hears of each change of the active scene.
  auto note_active_scene = std::make_shared<HookSlot<void(const presets::ActiveScene&)>>();
  scene_hooks.note_active_scene = [note_active_scene](const presets::ActiveScene& scene) {
    note_active_scene->call(scene);
  };
  auto presets = presets::setup_presets(ctx, catalogs.scene_catalogs(), std::move(scene_hooks));
  ctx.keep(presets);
  auto history = history::setup_history(ctx, std::make_shared<presets::ActiveSceneSource>(presets));
  note_active_scene->set(history.note_active_scene);
  ctx.keep(note_active_scene);
  auto stats = stats::setup_stats(ctx, history.store);
  ctx.keep(
      custom_games::setup_custom_games(ctx, {game_router, catalogs.catalog_store, catalogs.builtin_ids, presets,
                                             import_scene, custom_game_servertap(ctx), env.key_input, export_scene}));
  audio::AudioSetupOptions audio_options;
  if (env.myinstants_for_testing) audio_options.myinstants = *env.myinstants_for_testing;
  auto audio_module = audio::setup_audio(ctx, state->settings, presets, reload_rules, std::move(audio_options));
  ctx.keep(audio_module);
  auto overlays = overlay_store::setup_overlays(ctx, {audio_module, presets});
  ctx.keep(overlays);
  auto overlays_live = overlay_live::setup_overlay_live(ctx, overlays,
                                                        {presets,
                                                         gifts,
                                                         {audio_module->state, audio_module->sounds},
                                                         game_router,
                                                         zeza_control,
                                                         state->settings,
                                                         audio_module->media,
                                                         {state->zeza_state, state->settings}});
  overlays_live->action_labels_hook.set([builtin = catalogs.builtin_catalogs, store = catalogs.catalog_store](
                                            std::string_view game, std::string_view action) {
    catalog::ActionLabels labels = catalog::catalog_action_labels(*builtin, *store, game, action);
    return std::pair{std::move(labels.action), std::move(labels.game)};
  });
  // The leaderboards and the top boards read the statistics' period boards.
  auto leaderboards = top_boards::stats_leaderboards(stats.store);
  ctx.keep(giftboards::setup_gift_boards(ctx));
  auto overlay_engine = overlay_engine::setup_overlay_engine(ctx, overlays_live, leaderboards);
  top_boards::setup_top_boards(ctx, {leaderboards, gifts});
  overlay_media::setup_overlay_media(ctx, {audio_module->media, gifts});
  // The room's level-up announcements go to the dock's live state, which the live holds weakly.
  auto level_ups =
      std::make_shared<DockLevelUps>(std::shared_ptr<overlay_live::DockShared>(overlays_live, &overlays_live->dock));
  ctx.keep(level_ups);
  overlay_dock::setup_overlay_dock(ctx, std::shared_ptr<overlay_live::DockShared>(overlays_live, &overlays_live->dock));
  ctx.keep(minecraft::setup_minecraft(ctx, game_router, catalogs.catalog_store));
  ctx.keep(keyboard::setup_keyboard(ctx));
  ctx.keep(setup_tiktok_account(ctx));
  // The viewer profiles, then the newest live's seen viewers taken from them; the viewer cards and
  // the points read the profiles, and the points are saved by the statistics' savers.
  auto profiles = stats::setup_viewer_profiles(ctx, history.store);
  overlay_live::set_viewer_profiles(*overlays_live, profiles.profiles);
  ctx.keep(points::setup_points(
      ctx, {points::stats_profile_reader(profiles.profiles), overlays_live, stats.stats_saver, profiles.visits_saver}));
  ctx.keep(
      tts::setup_tts(ctx, audio_module->state, env.tts_for_testing ? *env.tts_for_testing : tts::TtsSetupOptions{}));
  // What must see every feature's registrations (every game, whichever feature added it).
  ctx.run_after_setup_steps();

  // Every warning collected while the stores loaded is also written once to the log.
  for (const std::string& warning : ctx.warnings->snapshot()) state_builder_log().warn("{}", warning);

  // The overlay server, once every feature registered its routes.
  auto overlay_server = overlay::setup_overlay(ctx, {.port = env.overlay_port,
                                                     .resolve = env.link_resolver_for_testing,
                                                     .on_bound = env.on_overlay_bound,
                                                     .hosted_base_url = state->settings->snapshot().hosted_base_url,
                                                     .app_view_key = env.overlay_view_key});
  ctx.keep(overlay_server);

  // The live: the application event sink over the features' consumers and the live task on the
  // control channel (which the shared token closes at exit, ending the task), then the start-up
  // auto-connect.
  AutoConnectLink live_link{state->settings, std::make_shared<AutoConnectGuard>(), state->zeza_state, zeza_control};
  room_of_live->set(
      zeza::setup_zeza(ctx, live_link, {presets, game_router, gifts}, level_ups, env.live_adapter_for_testing.get()));

  state_builder_log().info("Trovalen ZEZA ready; overlays on {}", overlay_server->addr);
  return state;
}

}  // namespace trovalen
