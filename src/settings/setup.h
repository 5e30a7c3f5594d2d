// The general settings' start-up: the store loaded from the data folder (its notice is the first
// start-up warning) and the settings commands.
#pragma once

#include <memory>

namespace trovalen {

class SettingsStore;
struct StartupContext;

// Loads settings.json, adds its notice to the start-up warnings and registers the commands.
[[nodiscard]] std::shared_ptr<SettingsStore> setup_settings(StartupContext& ctx);

}  // namespace trovalen
