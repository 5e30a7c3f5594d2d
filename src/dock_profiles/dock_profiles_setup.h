// The start-up of the dock profiles: the store loaded from the data folder, its warnings, and
// the interface's commands.
#pragma once

#include <memory>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::dock_profiles {

class DockProfileStore;

// Loads "dock-profiles.json", adds its start-up warnings, registers the commands; the store, for
// the dock pages' streams.
std::shared_ptr<DockProfileStore> setup_dock_profiles(StartupContext& ctx);

}  // namespace trovalen::dock_profiles
