// The mod settings commands for the pages: mod_settings_get reads the live settings of a game's
// running mod (and the remembered values of those that cannot be read back), mod_settings_set
// changes one setting over the mod's local HTTP or the game server's RCON.
#pragma once

#include "catalog/catalog_store.h"
#include "mod_settings/mod_request.h"
#include "mod_settings/mod_settings_store.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::mod_settings {

// Where a game is installed, found by the mods service; nothing when it is not found.
using FindInstallFolder = std::function<std::optional<std::filesystem::path>(const std::string& game)>;

// Why an RCON exchange failed: no server answered (the game is not running), or another failure;
// `message` is the exchange's own French text, shown as it is for the other failures.
struct RconExchangeFailure {
  enum class Kind { unreachable, other };
  Kind kind = Kind::other;
  std::string message;
};

// The one-shot RCON exchange with a game server: the install folder, the password file (relative
// to it), the port and one command line; the server's reply, or the failure.
using RconExchange = std::function<boost::asio::awaitable<std::expected<std::string, RconExchangeFailure>>(
    std::filesystem::path folder, std::string password_file, std::uint16_t port, std::string command)>;

// What the mod settings commands reach.
struct ModSettingsCommandDeps {
  std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin;
  std::shared_ptr<const catalog::CatalogStore> catalogs;
  std::shared_ptr<ModSettingsStore> store;
  // Both empty until the mods service and the RCON client are part of the application: RCON
  // settings then end with "Dossier du serveur introuvable : installe le mod.".
  FindInstallFolder find_install_folder;
  RconExchange rcon_exchange;
  ModRequestLimits limits;
};

// mod_settings_get {"game"} → {"values": {key: value}, "remembered": [key...]}.
// mod_settings_set {"game", "key", "value"} → the confirmation text.
void register_mod_settings_commands(commands::CommandTable& table, ModSettingsCommandDeps deps);

}  // namespace trovalen::mod_settings
