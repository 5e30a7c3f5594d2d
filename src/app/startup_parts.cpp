#include "app/startup_parts.h"

#include "app/state_builder.h"
#include "audio/audio_setup.h"
#include "auto_connect/auto_connect.h"
#include "backup/backup_setup.h"
#include "bridges/bridges_setup.h"
#include "bridges/rcon_client.h"
#include "catalog/catalog_store.h"
#include "commands/shared_helpers.h"
#include "creations/creations_setup.h"
#include "custom_games/custom_games_setup.h"
#include "desktop/desktop_commands.h"
#include "dock_profiles/dock_profiles_setup.h"
#include "dock_profiles/store.h"
#include "game_packs/game_packs_setup.h"
#include "game_packs/mods_link.h"
#include "gift_fx/dock_link.h"
#include "gift_fx/gift_fx_setup.h"
#include "giftboards/giftboards_setup.h"
#include "gifts/catalogue.h"
#include "gifts/gift_setup.h"
#include "keyboard/capture.h"
#include "livefest/livefest_setup.h"
#include "minecraft/custom_game_servertap.h"
#include "minecraft/minecraft_setup.h"
#include "mod_settings/mod_settings_setup.h"
#include "mods/mods_commands.h"
#include "mods/mods_setup.h"
#include "news/news_setup.h"
#include "orchestrator/game_router.h"
#include "orchestrator/orchestrator_setup.h"
#include "overlay/overlay_setup.h"
#include "overlay_dock/overlay_dock_setup.h"
#include "overlay_engine/overlay_engine_setup.h"
#include "overlay_live/catalog_link.h"
#include "overlay_live/overlay_live_setup.h"
#include "overlay_live/overlays_state.h"
#include "overlay_media/overlay_media_setup.h"
#include "overlay_store/overlay_store_setup.h"
#include "platform/key_input.h"
#include "points/points_setup.h"
#include "points/stats_profiles.h"
#include "presets/active_scene.h"
#include "presets/presets_setup.h"
#include "scene_board/scene_board_setup.h"
#include "screens/fx_link.h"
#include "screens/screens_setup.h"
#include "screens/store.h"
#include "screens/triggers.h"
#include "settings/settings.h"
#include "settings/setup.h"
#include "sharing/sharing_setup.h"
#include "startup/startup_context.h"
#include "tik360/gifts_link.h"
#include "tik360/tik360_setup.h"
#include "tiktok_account/setup.h"
#include "top_boards/stats_leaderboards.h"
#include "top_boards/top_boards_setup.h"
#include "tts/tts_setup.h"
#include "valorant/valorant_setup.h"
#include "voice_packs/voice_packs_setup.h"
#include "zeza/zeza_task.h"
#include "zeza/zeza_wiring.h"

namespace trovalen::startup_parts {

presets::SendReloadRules LiveControl::reload_rules() const {
  return [channel = channel] { return zeza::send_zeza_command(channel, ZezaControl{ZezaControl::ReloadRules{}}); };
}

Kits setup_kits(StartupContext& ctx) {
  auto backups = backup::setup_backup(ctx);
  ctx.keep(backups);
  commands::register_shared_commands(ctx.commands);
  auto startup_catalog = desktop::setup_desktop(ctx);
  Kits kits{.settings = setup_settings(ctx),
            .startup_catalog = std::move(startup_catalog),
            .room_of_live = std::make_shared<RoomOfLiveSlot>(),
            .backup = std::move(backups)};
  kits.gifts = gifts::setup_gifts(ctx, kits.settings, [room_of_live = kits.room_of_live](const std::string& user_name) {
    return room_of_live->call(user_name).value_or(std::nullopt);
  });
  ctx.keep(kits.gifts);
  return kits;
}

void start_store_loads(StartupContext& ctx) {
  stats::start_stats_loads(ctx);
  points::start_points_loads(ctx);
  giftboards::start_gift_boards_load(ctx);
}

Games setup_games(StartupContext& ctx, const std::optional<std::filesystem::path>& resource_dir,
                  const LiveControl& live, const Kits& kits) {
  const std::shared_ptr<SettingsStore>& settings = kits.settings;
  Games games;
  // The built-in games, whose ids no game added later may take, and the store of games added
  // while the application runs.
  games.catalogs = catalog::setup_catalog(ctx, [dir = resource_dir](std::string_view relative) {
    return dir ? std::optional(*dir / relative) : std::nullopt;
  });
  ctx.keep(games.catalogs.builtin_catalogs);
  ctx.keep(games.catalogs.catalog_store);
  // The mods come before the mods' settings and the bridges, which ask them where games are
  // installed, and before the router, which asks them whether a game is ready.
  const auto mods = mods::setup_mods(
      ctx, {.catalogs = games.catalogs.builtin_catalogs,
            .settings = settings,
            .rcon_stop = [](std::filesystem::path folder, std::string password_file,
                            std::uint16_t port) -> boost::asio::awaitable<std::expected<void, std::string>> {
              auto reply = co_await bridges::rcon_exchange(std::move(folder), std::move(password_file), port, "stop");
              if (!reply) co_return std::unexpected(std::move(reply.error().message));
              co_return std::expected<void, std::string>();
            }});
  ctx.keep(mods);
  // The start-up watch searches the loaded catalogues, the games registered later included.
  kits.startup_catalog->set([builtin = games.catalogs.builtin_catalogs, store = games.catalogs.catalog_store] {
    std::vector<desktop::StartupWatchGame> watched;
    for (const auto& game : catalog::listed_catalogs(*builtin, *store)) {
      watched.push_back({game.game, game.label, game.game_process_names, game.tag});
    }
    return watched;
  });
  const auto install_folder = [mods](const std::string& game) { return mods->install_folder(game); };
  ctx.keep(mod_settings::setup_mod_settings(
      ctx, games.catalogs, install_folder,
      [pool = mods->state->blocking()](std::filesystem::path folder, std::string password_file, std::uint16_t port,
                                       std::string command)
          -> boost::asio::awaitable<std::expected<std::string, mod_settings::RconExchangeFailure>> {
        auto reply = co_await bridges::rcon_exchange(std::move(folder), std::move(password_file), port,
                                                     std::move(command), {}, pool);
        if (reply) co_return std::move(*reply);
        co_return std::unexpected(
            mod_settings::RconExchangeFailure{reply.error().kind == bridges::RconFailureKind::Unreachable
                                                  ? mod_settings::RconExchangeFailure::Kind::unreachable
                                                  : mod_settings::RconExchangeFailure::Kind::other,
                                              reply.error().message});
      }));
  // The game router: every game the matched actions can reach.
  orchestrator::GameRouterOptions router_options{.reserved_ids = games.catalogs.builtin_ids,
                                                 .readiness_hook = mods->readiness,
                                                 .last_dispatches = mods->last_dispatches};
  bridges::setup_bridges(ctx, *games.catalogs.builtin_catalogs, router_options, {.install_lookup = install_folder});
  games.router = orchestrator::setup_orchestrator(ctx, std::move(router_options));
  ctx.keep(games.router);
  mods->reachability->set(
      [router = std::weak_ptr(games.router)](const std::string& game) -> std::optional<orchestrator::Reachability> {
        const auto held = router.lock();
        if (!held) return std::nullopt;
        auto bridge = held->static_route(game);
        if (!bridge) bridge = held->lookup_game_transport(game);
        if (!bridge) return std::nullopt;
        return bridge->reachable();
      });
  // The game packs and the collaborators' games of the installed catalogue, registered after the router.
  auto packs = game_packs::setup_game_packs(
      ctx, {games.catalogs.builtin_catalogs, games.catalogs.catalog_store, games.catalogs.builtin_ids, games.router});
  ctx.keep(packs);
  game_packs::link_mods(*packs, *mods, settings);
  games.pack_installer = packs->installer;

  // The scenes come after the game catalogues, which hand them their games and actions; the
  // custom games fill their part of a scene's import and export once they are set up.
  auto import_scene = std::make_shared<presets::ImportSceneSlot>();
  auto export_scene = std::make_shared<presets::ExportSceneSlot>();
  // The lives history, set up after the scenes, hears of each change of the active scene.
  auto note_active_scene = std::make_shared<HookSlot<void(const presets::ActiveScene&)>>();
  games.scene_bundles = std::make_shared<presets::SceneBundlesSlot>();
  games.scenes = presets::setup_presets(
      ctx, games.catalogs.scene_catalogs(),
      {.note_active_scene = [note_active_scene](const presets::ActiveScene& scene) { note_active_scene->call(scene); },
       .send_reload_rules = live.reload_rules(),
       .import_scene = import_scene,
       .export_scene = export_scene,
       .bundles = games.scene_bundles,
       .on_transfer =
           [&games](std::shared_ptr<const presets::SceneTransfer> transfer) {
             games.scene_transfer = std::move(transfer);
           }});
  ctx.keep(games.scenes);
  games.history = history::setup_history(ctx, std::make_shared<presets::ActiveSceneSource>(games.scenes));
  note_active_scene->set(games.history.note_active_scene);
  ctx.keep(note_active_scene);
  games.stats = stats::setup_stats(ctx, games.history.store);
  ctx.keep(custom_games::setup_custom_games(
      ctx, {.router = games.router,
            .catalog = games.catalogs.catalog_store,
            .builtin_ids = games.catalogs.builtin_ids,
            .scenes = games.scenes,
            .import_scene = import_scene,
            .servertap = minecraft::custom_game_servertap(ctx),
            .key_input = ctx.test_overrides.find<platform::KeyInput>(custom_games::kGameKeysService),
            .export_scene = export_scene}));
  return games;
}

Overlays setup_overlays(StartupContext& ctx, const Kits& kits, const Games& games, const LiveControl& live) {
  audio::AudioSetupOptions audio_options;
  if (auto site = ctx.test_overrides.find<const net::HttpClientOptions>(audio::kSoundSearchService)) {
    audio_options.myinstants = *site;
  }
  Overlays overlays{
      .audio = audio::setup_audio(ctx, kits.settings, games.scenes, live.reload_rules(), std::move(audio_options))};
  ctx.keep(overlays.audio);
  auto stores = overlay_store::setup_overlays(ctx, {.audio = overlays.audio, .scenes = games.scenes});
  ctx.keep(stores);
  overlays.live =
      overlay_live::setup_overlay_live(ctx, stores,
                                       {.scenes = games.scenes,
                                        .gifts = kits.gifts,
                                        .sounds = {.audio = overlays.audio->state, .library = overlays.audio->sounds},
                                        .router = games.router,
                                        .live_control = live.channel,
                                        .settings = kits.settings,
                                        .media = overlays.audio->media,
                                        .preview = {.zeza_status = live.status, .settings = kits.settings}});
  overlays.screens =
      screens::setup_screens(ctx, {.overlays = overlays.live, .scenes = games.scenes, .gifts = kits.gifts});
  ctx.keep(overlays.screens);
  const auto animations =
      gift_fx::setup_gift_fx(ctx, {.gifts = kits.gifts,
                                   .sounds = overlays.audio->sounds,
                                   .screen_plays_gift = screens::gift_fx_screen_plays_gift(overlays.screens),
                                   .screens = screens::gift_fx_screen_link(overlays.screens)});
  ctx.keep(animations);
  // The screens play gift animations on their own pages (TikTok items, the animation screen).
  screens::link_gift_animations(*overlays.screens, animations);
  // The dock's demonstration shows a gift whose animation is installed.
  gift_fx::link_dock_demo_gift(*overlays.live, animations);
  overlay_live::link_action_labels(*overlays.live, games.catalogs.builtin_catalogs, games.catalogs.catalog_store);
  // The Valorant overlays' statistics and agents, which the engine's Valorant pages read.
  const auto valorant = valorant::setup_valorant(ctx, {.overlays = stores, .overlays_live = overlays.live});
  // The leaderboards and the top boards read the statistics' period boards.
  auto leaderboards = top_boards::stats_leaderboards(games.stats.store);
  overlays.gift_boards = giftboards::setup_gift_boards(ctx);
  ctx.keep(overlays.gift_boards);
  ctx.keep(livefest::setup_livefest(ctx, kits.gifts));
  overlay_engine::setup_overlay_engine(ctx, overlays.live, leaderboards, valorant->source);
  top_boards::setup_top_boards(ctx, {.stats = leaderboards, .gifts = kits.gifts});
  overlay_media::setup_overlay_media(ctx, {.media = overlays.audio->media, .gifts = kits.gifts});
  // The dock's live state, shared with the overlays' state that holds it.
  const auto dock = std::shared_ptr<overlay_live::DockShared>(overlays.live, &overlays.live->dock);
  overlays.level_ups = std::make_shared<overlay_live::DockLevelUps>(dock);
  ctx.keep(overlays.level_ups);
  return overlays;
}

void setup_live_features(StartupContext& ctx, const Kits& kits, const Games& games, const Overlays& overlays,
                         const LiveControl& live, const std::optional<std::filesystem::path>& resource_dir) {
  const std::shared_ptr<const gifts::GiftCatalogue> gifts = kits.gifts;
  ctx.keep(minecraft::setup_minecraft(ctx, games.router, games.catalogs.catalog_store));
  // The creations' picture routes reach the share server's pictures once sharing is set up.
  auto shared_images = std::make_shared<creations::SharedImagesSlot>();
  // The background removal's runtime comes through the voice pack's gate, set up further down.
  auto cutout_runtime = std::make_shared<creations::RuntimeOpenerSlot>();
  creations::CreationsLinks creation_links{.scenes = games.scenes,
                                           .shared_images = shared_images,
                                           .gifts = gifts,
                                           .builtin_catalogs = games.catalogs.builtin_catalogs,
                                           .catalog_store = games.catalogs.catalog_store,
                                           .pack_installer = games.pack_installer,
                                           .cutout_runtime = cutout_runtime};
  if (gifts) {
    creation_links.gift_image = [gifts](std::uint64_t id) { return gifts::gift_image_data_url(*gifts, id); };
  }
  const creations::GiftPictureLookup gift_image = creation_links.gift_image;
  board_view::BoardLookups grid_lookups = creations::grid_board_lookups(creation_links);
  auto creations = creations::setup_creations(ctx, std::move(creation_links));
  ctx.keep(creations);
  scene_board::setup_scene_board(ctx, {.scenes = games.scenes,
                                       .screens = overlays.screens,
                                       .gifts = kits.gifts,
                                       .builtin_catalogs = games.catalogs.builtin_catalogs,
                                       .catalog_store = games.catalogs.catalog_store,
                                       .bundles = games.scene_bundles,
                                       .creations = creations});
  ctx.keep(sharing::setup_sharing(ctx, {.creations = creations,
                                        .shared_images = shared_images,
                                        .scenes = games.scene_transfer,
                                        .scene_store = games.scenes,
                                        .gift_image = gift_image,
                                        .board_lookups = std::move(grid_lookups)}));
  auto dock_profiles = dock_profiles::setup_dock_profiles(ctx);
  ctx.keep(dock_profiles);
  // The dock page's routes read the dock's live state and follow the dock profiles.
  overlay_dock::setup_overlay_dock(ctx, std::shared_ptr<overlay_live::DockShared>(overlays.live, &overlays.live->dock),
                                   dock_profiles);
  ctx.keep(keyboard::setup_keyboard(ctx));
  ctx.keep(setup_tiktok_account(ctx));
  // The viewer profiles, then the newest live's seen viewers taken from them; the viewer cards and
  // the points read the profiles, and the points are saved by the statistics' savers.
  auto profiles = stats::setup_viewer_profiles(ctx, games.history.store);
  overlay_live::set_viewer_profiles(*overlays.live, profiles.profiles);
  auto points = points::setup_points(ctx, {.profiles = points::stats_profile_reader(profiles.profiles),
                                           .overlays = overlays.live,
                                           .stats_saver = games.stats.stats_saver,
                                           .visits_saver = profiles.visits_saver});
  ctx.keep(points);
  tik360::setup_tik360(ctx, {.points = points,
                             .profiles = profiles.profiles,
                             .backup = kits.backup,
                             .zeza_status = live.status,
                             .gift_boards = overlays.gift_boards,
                             .catalogue_gift_ids = tik360::catalogue_gift_ids(gifts)});
  // The offline voices, then the speech that takes their service and engines.
  const auto voices = voice_packs::setup_voice_packs(ctx, resource_dir);
  ctx.keep(voices);
  cutout_runtime->set(voices->open_runtime);
  tts::TtsSetupOptions speech = ctx.test_overrides.value_or(tts::kSpeechService, tts::TtsSetupOptions{});
  speech.voice_packs = voices->service;
  speech.offline_engines = voices->engines;
  speech.terms = voices->terms;
  ctx.keep(tts::setup_tts(ctx, overlays.audio->state, std::move(speech)));
  // The maker's news: the cached list at once, the download in the background.
  ctx.keep(news::setup_news(ctx));
  // After the lives history: its finished lives go to the dashboard when the build names one.
  news::start_cockpit(ctx);
}

std::shared_ptr<overlay::OverlayServer> setup_overlay_server(StartupContext& ctx, const SetupEnv& env, const Kits& kits,
                                                             overlay::StartLinkCode link_code) {
  auto resolve = ctx.test_overrides.value_or(overlay::kLinkNamesService, overlay::ResolveName{});
  auto server = overlay::setup_overlay(
      ctx, {.port = env.overlay_port,
            .resolve = std::move(resolve),
            .on_bound = env.on_overlay_bound,
            .timings = ctx.test_overrides.value_or(overlay::kServerTimingsService, overlay::ServerTaskTimings{}),
            .hosted_base_url = kits.settings->snapshot().hosted_base_url,
            .app_view_key = env.overlay_view_key,
            .link_code = std::move(link_code)});
  ctx.keep(server);
  return server;
}

void start_live(StartupContext& ctx, const Kits& kits, const Games& games, const Overlays& overlays,
                const LiveControl& live) {
  const AutoConnectLink link{.settings = kits.settings,
                             .auto_connect_memo = std::make_shared<AutoConnectGuard>(),
                             .zeza_state = live.status,
                             .zeza_control = live.channel};
  auto adapter = ctx.test_overrides.find<const tiktok::AdapterSettings>(tiktok::kLiveAdapterService);
  kits.room_of_live->set(zeza::setup_zeza(ctx, link,
                                          {.scenes = games.scenes, .router = games.router, .gifts = kits.gifts},
                                          overlays.level_ups, adapter.get()));
}

}  // namespace trovalen::startup_parts
