// The mods' start-up: the verified builds from "mod-builds.json", the mods state over the
// catalogue's mod-capable games, the streamer's saved choices (force-send marks, installed
// versions, chosen folders), a first detection, the readiness check the game router asks, and the
// commands; at exit what was started here is stopped.
#pragma once

#include "base/hook_slot.h"
#include "catalog/records.h"
#include "mods/mods_state.h"
#include "mods/server_stop.h"
#include "net/http_client.h"
#include "orchestrator/dispatch_records.h"
#include "orchestrator/game_router.h"
#include "platform/installer_runner.h"
#include "settings/settings.h"

#include <boost/asio/thread_pool.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::mods {

// The name of the test override of the mods' services (ModsTestOptions).
inline constexpr std::string_view kModsService = "mods";

// What a test puts in place of the system's services, never set by the shipped program.
struct ModsTestOptions {
  std::shared_ptr<RegistryReader> registry;
  std::shared_ptr<ProcessSource> processes;
  std::shared_ptr<platform::ProcessRunner> runner;
  // The mods server in place of the build's (the verified builds are then refreshed even
  // offline), and the client's trust and host overrides.
  std::optional<std::string> endpoint;
  std::function<void(net::HttpClientOptions&)> adjust_client;
  // The key that signs mod packages in place of the build's, the installer runner and the
  // temporary folder the installs use.
  std::optional<std::string> public_key;
  std::shared_ptr<platform::InstallerRunner> installer;
  std::optional<std::filesystem::path> temp_folder;
};

struct ModsSetupDeps {
  std::shared_ptr<const std::vector<catalog::GameCatalog>> catalogs;  // the built-in games
  std::shared_ptr<SettingsStore> settings;
  RconStop rcon_stop;  // asks a server over RCON to stop (none: servers are ended by force)
};

using ReachabilitySlot = HookSlot<std::optional<orchestrator::Reachability>(const std::string& game)>;

// The handles the other setups take.
struct Mods {
  std::shared_ptr<ModsState> state;
  // The last outcome of each game's actions: the game router records into it, the list reads it.
  std::shared_ptr<orchestrator::LastDispatches> last_dispatches;
  // The readiness check for the game router.
  std::shared_ptr<orchestrator::ModReadinessCheck> readiness;
  // Filled once the game router exists.
  std::shared_ptr<ReachabilitySlot> reachability = std::make_shared<ReachabilitySlot>();
  // The blocking pool when the start-up has no runtime.
  std::shared_ptr<boost::asio::thread_pool> own_pool;

  // Where a mod-capable game is installed with its mod (detection through the cache); blocking.
  [[nodiscard]] std::optional<std::filesystem::path> install_folder(const std::string& game) const;
};

std::shared_ptr<Mods> setup_mods(StartupContext& ctx, ModsSetupDeps deps);

}  // namespace trovalen::mods
