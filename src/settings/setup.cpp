#include "settings/setup.h"

#include "settings/commands.h"
#include "settings/settings.h"
#include "startup/startup_context.h"
#include "startup/startup_warnings.h"

#include <memory>

namespace trovalen {

std::shared_ptr<SettingsStore> setup_settings(StartupContext& ctx) {
  SettingsLoad loaded = load_app_settings(ctx.data_folder, ctx.secrets);
  if (loaded.notice) ctx.warn(std::move(*loaded.notice));
  auto keeper = ctx.warnings_keeper ? ctx.warnings_keeper
                                    : std::make_shared<StartupWarningsKeeper>(std::filesystem::path(), ctx.warnings);
  register_settings_commands(ctx.commands, SettingsCommandDeps{loaded.store, std::move(keeper)});
  return loaded.store;
}

}  // namespace trovalen
