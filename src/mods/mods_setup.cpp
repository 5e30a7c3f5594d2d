#include "mods/mods_setup.h"

#include "async/runtime.h"
#include "base/logging.h"
#include "commands/command_table.h"
#include "mods/build_settings.h"
#include "mods/builds_refresh.h"
#include "mods/launch.h"
#include "mods/mod_install.h"
#include "mods/mods_commands.h"
#include "mods/steam.h"
#include "startup/exit_entries.h"
#include "startup/startup_context.h"

#include <boost/asio/post.hpp>

#include <cstdlib>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
constexpr auto mods_setup_log = logging::logger<"trovalen_app::mods">;
constexpr auto commands_log = logging::logger<"trovalen_app::commands">;

class ReadinessHook final : public orchestrator::ModReadinessCheck {
 public:
  explicit ReadinessHook(std::shared_ptr<ModsState> mods) : mods_(std::move(mods)) {}
  boost::asio::awaitable<std::optional<std::string>> check(std::string game_id) override {
    return mods_->game_readiness(std::move(game_id));
  }

 private:
  std::shared_ptr<ModsState> mods_;
};

// The watchdog's view of the mods state.
class WatchdogMods final : public desktop::CompanionMods {
 public:
  explicit WatchdogMods(std::shared_ptr<ModsState> mods) : mods_(std::move(mods)) {}

  desktop::CompanionWatch& companion_watch() override { return mods_->companion_watch(); }
  std::optional<desktop::ProcessList> process_snapshot() override {
    const ProcessSnapshot snapshot = mods_->list_processes_now();
    if (!snapshot) return std::nullopt;
    return *snapshot;
  }
  std::optional<desktop::CompanionGame> find_mod_game(const std::string& game) override {
    auto found = mods_->find_mod_game(game);
    if (!found) return std::nullopt;
    const auto& entry = *found->first;
    return desktop::CompanionGame{entry.game, entry.label, entry.companion_exe, entry.companion_required};
  }
  desktop::Presence game_is_running(const desktop::CompanionGame& game,
                                    const std::optional<desktop::ProcessList>& processes) override {
    const auto entry = mods_->find_game(game.game);
    if (!entry) return desktop::Presence::Undetermined;
    return presence(mods::game_is_running(*entry, folder(game.game), share(processes)));
  }
  desktop::Presence companion_is_running(const desktop::CompanionGame& game,
                                         const std::optional<desktop::ProcessList>& processes) override {
    const auto entry = mods_->find_game(game.game);
    if (!entry || !entry->companion_exe) return desktop::Presence::Undetermined;
    if (mods_->started_here_alive(mods_->companions_started(), game.game)) return desktop::Presence::Yes;
    return presence(companion_at_path_running(*entry, folder(game.game), share(processes)));
  }
  std::expected<std::string, std::string> launch_companion(const std::string& game) override {
    return mods::launch_companion(*mods_, game, false);
  }

 private:
  static desktop::Presence presence(RunCheck check) {
    if (check == RunCheck::running) return desktop::Presence::Yes;
    if (check == RunCheck::not_running) return desktop::Presence::No;
    return desktop::Presence::Undetermined;
  }
  static ProcessSnapshot share(const std::optional<desktop::ProcessList>& processes) {
    if (!processes) return nullptr;
    return std::make_shared<const desktop::ProcessList>(*processes);
  }
  std::optional<fs::path> folder(const std::string& game) {
    const auto install = mods_->detect_game_install(game, false);
    return install ? install->folder : std::nullopt;
  }
  std::shared_ptr<ModsState> mods_;
};

std::optional<fs::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return fs::path(home);
}

}  // namespace

std::optional<fs::path> Mods::install_folder(const std::string& game) const {
  const auto install = state->detect_game_install(game, false);
  if (!install || !install->installed) return std::nullopt;
  return install->folder;
}

std::shared_ptr<Mods> setup_mods(StartupContext& ctx, ModsSetupDeps deps) {
  auto mods = std::make_shared<Mods>();
  const auto testing = ctx.test_overrides.find<const ModsTestOptions>(kModsService);

  ModsStateOptions options;
  if (deps.catalogs) {
    for (const catalog::GameCatalog& game : *deps.catalogs) {
      if (is_mod_capable(game)) options.games.push_back(game);
    }
  }
  if (testing) {
    options.registry = testing->registry;
    options.processes = testing->processes;
    options.runner = testing->runner;
  }
  options.steam_home_roots = steam_home_roots(home_folder());
  options.builds_path = ctx.data_folder / "mod-builds.json";
  options.builds = load_verified_builds(*options.builds_path);
  if (ctx.runtime) {
    options.blocking = ctx.runtime->blocking_pool();
  } else {
    mods->own_pool = std::make_shared<boost::asio::thread_pool>(1);
    options.blocking = mods->own_pool->get_executor();
  }
  const std::size_t game_count = options.games.size();
  const std::size_t build_count = options.builds.size();
  mods->state = std::make_shared<ModsState>(std::move(options));
  mods->last_dispatches = std::make_shared<orchestrator::LastDispatches>();
  mods->readiness = std::make_shared<ReadinessHook>(mods->state);

  // The streamer's choices saved in the settings; one that no longer applies stays in the file.
  if (deps.settings) {
    const AppSettings settings = deps.settings->snapshot();
    for (const std::string& game : settings.force_send) {
      if (auto done = mods->state->set_force_send(game, true); !done) {
        commands_log().warn("{}: force-send not restored: {}", game, done.error());
      }
    }
    // In ascending order of game id, whatever the order of the file.
    const std::map<std::string, std::string> versions(settings.mod_versions.begin(), settings.mod_versions.end());
    for (const auto& [game, version] : versions) mods->state->set_installed_mod_version(game, version);
    const std::map<std::string, std::string> folders(settings.game_folders.begin(), settings.game_folders.end());
    for (const auto& [game, folder] : folders) {
      if (auto done = mods->state->set_chosen_folder(game, fs::path(folder)); !done) {
        commands_log().warn("{}: dossier du jeu non restauré : {}", game, done.error());
      }
    }
  }

  // A first detection of every game, which the readiness check and the list then find cached.
  if (ctx.runtime) {
    boost::asio::post(mods->state->blocking(), [state = mods->state] {
      for (const auto& game : state->games()) (void)state->detect_game_install(game->game, true);
    });
  }

  // The verified builds, refreshed from the mods server.
  const std::string endpoint =
      testing && testing->endpoint ? *testing->endpoint : std::string(build_settings::kModsEndpoint);
  const auto builds_url = verified_builds_url(endpoint);
  if (ctx.runtime && builds_url && (ctx.network || (testing && testing->endpoint))) {
    net::HttpClientOptions client_options = builds_client_options();
    if (testing && testing->adjust_client) testing->adjust_client(client_options);
    auto client = net::HttpClient::create(std::move(client_options));
    if (!client) {
      mods_setup_log().warn("liste des builds vérifiés : client HTTP indisponible : {}", client.error().message);
    } else {
      ctx.runtime->spawn(
          builds_task(mods->state, std::move(*client), *builds_url, ctx.token, std::chrono::seconds(1800)));
    }
  }

  // Installs and uninstalls: the mods server with the key that signs its packages.
  auto server = std::make_shared<ModsServer>();
  server->base = endpoint;
  server->signing_key =
      testing && testing->public_key ? *testing->public_key : std::string(build_settings::kModsPublicKey);
  if (!server->base.empty() && !server->signing_key.empty()) {
    net::HttpClientOptions client_options = mods_client_options();
    if (testing && testing->adjust_client) testing->adjust_client(client_options);
    if (auto client = net::HttpClient::create(std::move(client_options)); client) {
      server->client = std::move(*client);
    } else {
      mods_setup_log().warn("serveur des mods : client HTTP indisponible : {}", client.error().message);
    }
  }
  InstallDeps install;
  install.mods = mods->state;
  install.server = server;
  install.installer = testing && testing->installer ? testing->installer : platform::make_system_installer_runner();
  install.settings = deps.settings;
  install.rcon_stop = deps.rcon_stop;
  install.shutdown = ctx.token;
  if (testing && testing->temp_folder) {
    install.temp_root = *testing->temp_folder;
  } else {
    std::error_code error;
    install.temp_root = fs::temp_directory_path(error);
    if (error) install.temp_root = "/tmp";
  }
  register_install_commands(ctx.commands, std::move(install));

  register_mods_commands(
      ctx.commands, {mods->state, mods->last_dispatches, mods->reachability, deps.settings, deps.rcon_stop, server});
  // At exit, between the two saves: what was started here stops (servers asked first).
  ctx.exit.set_mods_shutdown([state = mods->state, rcon = deps.rcon_stop] { return shutdown_mods(state, rcon); });
  // The companions of launched games kept alive.
  if (ctx.runtime && ctx.ui) {
    ctx.runtime->spawn(desktop::companion_watchdog_task(*ctx.ui, ctx.token, std::make_shared<WatchdogMods>(mods->state),
                                                        mods->state->blocking()));
  }
  mods_setup_log().info("mods : {} jeu(x) suivi(s), builds vérifiés pour {} jeu(x)", game_count, build_count);
  return mods;
}

}  // namespace trovalen::mods
