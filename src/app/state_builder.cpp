#include "app/state_builder.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/hook_slot.h"
#include "base/logging.h"
#include "catalog/catalog_setup.h"
#include "commands/shared_helpers.h"
#include "desktop/desktop_commands.h"
#include "gifts/gift_setup.h"
#include "keyboard/capture.h"
#include "minecraft/minecraft_setup.h"
#include "orchestrator/game_router.h"
#include "orchestrator/orchestrator_setup.h"
#include "platform/folders.h"
#include "platform/secret_store.h"
#include "presets/presets_setup.h"
#include "settings_setup.h"
#include "tiktok_account_setup.h"
#include "zeza/zeza_task.h"
#include "zeza/zeza_wiring.h"

#include <system_error>

namespace trovalen {
namespace {

namespace fs = std::filesystem;

constexpr auto log = logging::logger<"trovalen_app">;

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
  return env;
}

BackupRoots choose_backup_roots(const fs::path& data_folder, const std::optional<fs::path>& local_folder,
                                const std::optional<fs::path>& documents_folder) {
  fs::path local = local_folder ? *local_folder : data_folder / "..";
  BackupRoots roots;
  roots.fallback_backup_root = local / "Trovalen ZEZA" / "Sauvegardes";
  if (documents_folder && !platform::in_onedrive_folder(*documents_folder)) {
    roots.backup_root = *documents_folder / "Trovalen ZEZA" / "Sauvegardes";
  } else {
    roots.backup_root = roots.fallback_backup_root;
  }
  return roots;
}

std::expected<std::shared_ptr<AppState>, std::string> setup_state(const SetupEnv& env, async::CancellationToken token) {
  // The data folder: without it nothing can be kept, so the start stops here.
  if (!env.app_data_dir) return std::unexpected(std::string("dossier de données introuvable"));
  const fs::path& data_folder = *env.app_data_dir;
  std::error_code ec;
  fs::create_directories(data_folder, ec);
  if (ec) return std::unexpected(fmt::format("{} : {}", data_folder.string(), ec.message()));

  auto state = std::make_shared<AppState>();
  // The backup context: the automatic backups themselves start when their module is built in.
  BackupRoots roots = choose_backup_roots(data_folder, env.local_data_dir, env.documents_dir);
  state->backup = std::make_shared<BackupContext>(
      BackupContext{data_folder, roots.backup_root, std::string(kAppVersion), roots.fallback_backup_root});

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
                     state->live_consumers,
                     state->startup_warnings};

  // The features in their start-up order. Settings come first: their notice, when there is one,
  // is the first start-up warning.
  commands::register_shared_commands(ctx.commands);
  desktop::setup_desktop(ctx);
  state->settings = setup_settings(ctx);
  // The gift list asks for the room of the live being watched; the live is set up last.
  auto room_of_live = std::make_shared<HookSlot<std::optional<std::string>(const std::string&)>>();
  state->gifts = gifts::setup_gifts(ctx, state->settings, [room_of_live](const std::string& user_name) {
    return room_of_live->call(user_name).value_or(std::nullopt);
  });
  // The game catalogues: the built-in games, whose ids no game added later may take, and the
  // store of games added while the application runs.
  auto catalogs = catalog::setup_catalog(ctx, [dir = env.resource_dir](std::string_view relative) {
    return dir ? std::optional(*dir / relative) : std::nullopt;
  });
  state->builtin_catalogs = catalogs.builtin_catalogs;
  state->catalog_store = catalogs.catalog_store;
  // The game router: every game the matched actions can reach.
  orchestrator::GameRouterOptions router_options;
  router_options.reserved_ids = catalogs.builtin_ids;
  state->game_router = orchestrator::setup_orchestrator(ctx, std::move(router_options));
  // The scenes come after the game catalogues, which hand them their games and actions.
  // After each scene change the live task reloads the active scene's rules.
  presets::SceneCommandHooks scene_hooks;
  scene_hooks.send_reload_rules = [control = state->zeza_control] {
    return zeza::send_zeza_command(control, ZezaControl{ZezaControl::ReloadRules{}});
  };
  state->presets = presets::setup_presets(ctx, catalogs.scene_catalogs(), std::move(scene_hooks));
  state->minecraft = minecraft::setup_minecraft(ctx, state->game_router);
  state->keyboard = keyboard::setup_keyboard(ctx);
  state->tiktok_account = setup_tiktok_account(ctx);

  // Every warning collected while the stores loaded is also written once to the log.
  for (const std::string& warning : state->startup_warnings->snapshot()) log().warn("{}", warning);

  // The live: the application event sink over the features' consumers and the live task on the
  // control channel (which the shared token closes at exit, ending the task), then the start-up
  // auto-connect.
  room_of_live->set(
      zeza::setup_zeza(ctx, state->auto_connect_link(), {state->presets, state->game_router, state->gifts}));

  log().info("Trovalen ZEZA ready; overlays on {}", "(serveur des overlays absent)");
  return state;
}

}  // namespace trovalen
