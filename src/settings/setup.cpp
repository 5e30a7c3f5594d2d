#include "settings/setup.h"

#include "settings/commands.h"
#include "settings/settings.h"
#include "startup/startup_context.h"

namespace trovalen {

std::shared_ptr<SettingsStore> setup_settings(StartupContext& ctx) {
  SettingsLoad loaded = load_app_settings(ctx.data_folder, ctx.secrets);
  if (loaded.notice) ctx.warn(std::move(*loaded.notice));
  register_settings_commands(ctx.commands, SettingsCommandDeps{loaded.store, ctx.warnings});
  return loaded.store;
}

}  // namespace trovalen
