#include "mod_settings/mod_settings_setup.h"

#include "mod_settings/mod_settings_commands.h"
#include "startup/startup_context.h"

namespace trovalen::mod_settings {

std::shared_ptr<ModSettingsStore> setup_mod_settings(StartupContext& ctx, const catalog::CatalogSetup& catalogs) {
  ModSettingsLoad loaded = load_mod_settings(ctx.data_folder / "mod_settings.json");
  if (loaded.notice) ctx.warn(std::move(*loaded.notice));
  ModSettingsCommandDeps deps;
  deps.builtin = catalogs.builtin_catalogs;
  deps.catalogs = catalogs.catalog_store;
  deps.store = loaded.store;
  register_mod_settings_commands(ctx.commands, std::move(deps));
  return loaded.store;
}

}  // namespace trovalen::mod_settings
