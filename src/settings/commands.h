// The commands of the general settings and of the start-up warnings.
#pragma once

#include "settings/settings.h"
#include "startup/startup_warnings.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace trovalen {

namespace commands {
class CommandTable;
}

// What the settings commands reach.
struct SettingsCommandDeps {
  std::shared_ptr<SettingsStore> settings;
  std::shared_ptr<StartupWarningsKeeper> warnings;
};

// Changes the settings with the store's pattern, the file write on `blocking`: the saved copy, or
// the command fails with the store's error.
boost::asio::awaitable<AppSettings> change_settings(boost::asio::any_io_executor blocking,
                                                    std::shared_ptr<SettingsStore> store,
                                                    std::function<void(AppSettings&)> change);

// get_settings, set_close_to_tray, set_tests_on_pages, get_startup_warnings, close_startup_warning.
void register_settings_commands(commands::CommandTable& table, SettingsCommandDeps deps);

}  // namespace trovalen
