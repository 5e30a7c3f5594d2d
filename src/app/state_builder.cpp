#include "app/state_builder.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "gifts/gift_setup.h"
#include "base/logging.h"
#include "platform/folders.h"
#include "platform/secret_store.h"
#include "settings.h"
#include "tiktok_account.h"
#include "tiktok_account_client.h"
#include "zeza/zeza_wiring.h"

#include <system_error>

namespace trovalen {
namespace {

namespace fs = std::filesystem;

auto& log() {
  static auto& l = logging::target("trovalen_app");
  return l;
}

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

std::expected<std::shared_ptr<AppState>, std::string> setup_state(const SetupEnv& env,
                                                                   async::CancellationToken token) {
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

  // Settings: their notice, when there is one, is the first start-up warning.
  auto settings = load_app_settings(data_folder, env.secrets);
  state->settings = std::move(settings.store);
  if (settings.notice) state->startup_warnings->with([&](auto& w) { w.push_back(*settings.notice); });

  // Gift catalogue: the built-in list, the cache beside the data folder (in the roaming folder
  // that holds it), and its learning and refresh tasks, each with its own token handle.
  {
    gifts::GiftSetup gift_setup;
    gift_setup.roaming_folder = data_folder.parent_path();
    gift_setup.network = env.gift_network;
    gift_setup.runtime = env.runtime;
    gift_setup.ui = env.ui;
    gift_setup.clock = env.clock;
    gift_setup.token = token;
    state->gifts = gifts::setup_gift_catalogue(gift_setup);
  }

  // TikTok account: the link client (or its stand-in, whose every request fails), then the
  // account file; the store's notice joins the start-up warnings.
  {
    AccountLinkSettings link_settings;
    std::shared_ptr<AccountLinkClient> link_client;
    if (env.runtime) {
      auto built = build_account_link_client(link_settings, env.runtime->blocking_pool());
      if (built) {
        link_client = std::move(*built);
      } else {
        log().error("compte TikTok : client HTTP non créé : {}", built.error());
      }
    }
    if (!link_client) link_client = std::make_shared<UnavailableLinkClient>();
    AccountStoreParts parts{link_settings.base_url, std::move(link_client),
                            std::make_shared<BrowserLoginPageOpener>(link_settings.base_url), env.clock, {}};
    auto account = load_account_store(data_folder, std::move(parts));
    state->tiktok_account = std::move(account.store);
    if (account.notice) state->startup_warnings->with([&](auto& w) { w.push_back(*account.notice); });
  }

  // Every warning collected while the stores loaded is also written once to the log.
  for (const std::string& warning : state->startup_warnings->snapshot()) log().warn("{}", warning);

  // Live wiring: the application event sink and the live task on the control channel (which
  // the shared token closes at exit, ending the task), then the start-up auto-connect.
  {
    zeza::ZezaStartup live;
    live.runtime = env.runtime;
    live.ui = env.ui;
    live.clock = env.clock;
    live.settings = state->settings;
    live.gifts = state->gifts;
    live.status = state->zeza_state;
    live.control = state->zeza_control;
    live.token = token;
    zeza::ZezaStarted started = zeza::start_zeza(live);
    state->exit_hooks.live_task_ended = std::move(started.task_ended);
    if (env.runtime) {
      env.runtime->spawn(
          auto_connect_task(state->settings, state->auto_connect_memo, state->zeza_state, state->zeza_control));
    }
  }

  (void)token;  // the long-lived tasks that take it arrive with their features
  log().info("Trovalen ZEZA ready; overlays on {}", "(serveur des overlays absent)");
  return state;
}

}  // namespace trovalen
