// Builds the mod settings into the application at start-up: the remembered values of
// "mod_settings.json" and the two commands over the game catalogues.
#pragma once

#include "catalog/catalog_setup.h"
#include "mod_settings/mod_settings_commands.h"
#include "mod_settings/mod_settings_store.h"

#include <memory>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::mod_settings {

// Loads the store (its notice joins the start-up warnings) and registers mod_settings_get and
// mod_settings_set.
// `find_install_folder` and `rcon_exchange` reach the game servers' settings (none: RCON settings
// cannot be read or changed).
[[nodiscard]] std::shared_ptr<ModSettingsStore> setup_mod_settings(StartupContext& ctx,
                                                                   const catalog::CatalogSetup& catalogs,
                                                                   FindInstallFolder find_install_folder = nullptr,
                                                                   RconExchange rcon_exchange = nullptr);

}  // namespace trovalen::mod_settings
