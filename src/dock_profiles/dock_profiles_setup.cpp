#include "dock_profiles/dock_profiles_setup.h"

#include "dock_profiles/dock_profile_commands.h"
#include "dock_profiles/store.h"
#include "platform/browser.h"
#include "startup/startup_context.h"

namespace trovalen::dock_profiles {

std::shared_ptr<DockProfileStore> setup_dock_profiles(StartupContext& ctx) {
  LoadedProfiles loaded = load_dock_profiles(ctx.data_folder);
  for (std::string& warning : loaded.warnings) ctx.warn(std::move(warning));
  register_dock_profile_commands(ctx.commands, {.store = loaded.store, .open_in_browser = [](std::string_view address) {
                                                  return platform::open_in_browser(address);
                                                }});
  return std::move(loaded.store);
}

}  // namespace trovalen::dock_profiles
