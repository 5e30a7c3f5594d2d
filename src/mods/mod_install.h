// Installing, updating and uninstalling a game's mod: one operation at a time for every game, the
// game and its companion closed first, the maker's signed package downloaded into a private
// temporary folder, checked and never older than what is installed, its installer run silently
// and the result checked in the game folder; the version kept in the settings; each phase told to
// the pages with "mod_install_progress".
#pragma once

#include "async/cancellation_token.h"
#include "base/ui_events.h"
#include "catalog/records.h"
#include "mods/mods_server.h"
#include "mods/mods_state.h"
#include "mods/server_stop.h"
#include "platform/installer_runner.h"
#include "settings/settings.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::mods {

struct InstallDeps {
  std::shared_ptr<ModsState> mods;
  std::shared_ptr<const ModsServer> server;
  std::shared_ptr<platform::InstallerRunner> installer;
  std::shared_ptr<SettingsStore> settings;
  RconStop rcon_stop;
  std::filesystem::path temp_root;  // where the install's private folder is made
  std::chrono::seconds install_limit{1'800};
  std::chrono::seconds uninstall_limit{180};
  std::chrono::milliseconds marker_wait{90'000};
  std::chrono::milliseconds marker_poll{500};
  // Cancelled at exit: a request to the mods server under way stops.
  async::CancellationToken shutdown;
};

enum class InstallPhase { download, install, check, uninstall, done, failed };
[[nodiscard]] std::string_view name_of(InstallPhase phase);

struct InstallTarget {
  std::string label;
  std::optional<std::filesystem::path> steam_folder;  // handed to the installer
  catalog::InstallerType type = catalog::InstallerType::inno;
};

// The game's label and installer type; the refusal of an unknown game or one of the maker's own.
[[nodiscard]] std::expected<InstallTarget, std::string> mod_install_target(const ModsState& mods,
                                                                           const std::string& game);

// The silent arguments of an installer: Inno's switches, "/JEU=" with a Steam folder, "/LOG=";
// NSIS "/S" alone.
[[nodiscard]] std::vector<std::string> installer_arguments(catalog::InstallerType type,
                                                           const std::optional<std::filesystem::path>& folder,
                                                           const std::filesystem::path& log);
// The uninstaller's own arguments without the type's silent switches, then those switches.
[[nodiscard]] std::vector<std::string> silent_installer_args(catalog::InstallerType type,
                                                             const std::vector<std::string>& arguments);
// None for exit code 0; else the French text of the outcome ("installation", "désinstallation").
[[nodiscard]] std::optional<std::string> installer_outcome(const std::optional<std::int32_t>& exit_code,
                                                           std::string_view word);

// A command line cut into its arguments as Windows programs read it (quotes group, backslashes
// escape a quote only).
[[nodiscard]] std::vector<std::string> split_windows_arguments(std::string_view text);

struct UninstallCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  bool operator==(const UninstallCommand&) const = default;
};

// The uninstaller the mod's installer registered: the machine's entries before the user's, the
// first whose program exists inside the game folder or the entry's own install folder (a
// registered command elsewhere is not run). Blocking.
[[nodiscard]] std::optional<UninstallCommand> find_uninstall_command(
    const RegistryReader& registry, const catalog::GameCatalog& game,
    const std::optional<std::filesystem::path>& game_folder);

// Stops what the application started for the game, then refuses while the game or its companion
// still runs.
[[nodiscard]] boost::asio::awaitable<std::expected<void, std::string>> ensure_game_closed(
    std::shared_ptr<ModsState> mods, std::string game, RconStop rcon);

// The commands' flows: the French answer or failure. `ui` receives the progress events.
[[nodiscard]] boost::asio::awaitable<std::expected<std::string, std::string>> install_mod(InstallDeps deps,
                                                                                          UiEvents* ui,
                                                                                          std::string game);
[[nodiscard]] boost::asio::awaitable<std::expected<std::string, std::string>> uninstall_mod(InstallDeps deps,
                                                                                            UiEvents* ui,
                                                                                            std::string game);

// install_mod {"game"} → the success text; uninstall_mod {"game"} → the success text.
void register_install_commands(commands::CommandTable& table, InstallDeps deps);

}  // namespace trovalen::mods
