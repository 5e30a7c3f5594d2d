#include "mod_settings/mod_settings_setup.h"

#include "mod_settings/mod_settings_commands.h"
#include "startup/startup_context.h"

namespace trovalen::mod_settings {

std::shared_ptr<ModSettingsStore> setup_mod_settings(StartupContext& ctx, const catalog::CatalogSetup& catalogs,
                                                     FindInstallFolder find_install_folder,
                                                     RconExchange rcon_exchange) {
  ModSettingsLoad loaded = load_mod_settings(ctx.data_folder / "mod_settings.json");
  if (loaded.notice) ctx.warn(std::move(*loaded.notice));
  ModSettingsCommandDeps deps;
  deps.builtin = catalogs.builtin_catalogs;
  deps.catalogs = catalogs.catalog_store;
  deps.store = loaded.store;
  deps.find_install_folder = std::move(find_install_folder);
  deps.rcon_exchange = std::move(rcon_exchange);
  register_mod_settings_commands(ctx.commands, std::move(deps));
  return loaded.store;
}

}  // namespace trovalen::mod_settings
