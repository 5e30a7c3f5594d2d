// The commands of the desktop integration: the start-up hang watch of a game and the start of
// the application at log-on.
#pragma once

#include "base/hook_slot.h"
#include "desktop/startup_watch.h"
#include "platform/autostart.h"
#include "platform/system.h"

#include <functional>
#include <memory>
#include <vector>

namespace trovalen {
struct StartupContext;
namespace commands {
class CommandTable;
}
}  // namespace trovalen

namespace trovalen::desktop {

// What the commands reach outside the command context; tests replace each part.
struct DesktopCommandOptions {
  // The loaded game catalogue entries that `watch_game_startup` searches. While the state holds
  // no catalogue there is none, and every game answers false.
  std::function<std::vector<StartupWatchGame>()> startup_catalog;
  StartupWatchRunner startup_runner;
  std::shared_ptr<StartupWatches> watches;  // null: a set of the commands' own
  platform::AutostartPlace autostart = platform::AutostartPlace::for_current_user();
};

// The text the start-at-log-on command fails with, before the cause, in the words of `system`.
[[nodiscard]] std::string_view autostart_error_prefix(platform::SystemKind system = platform::current_system());

// watch_game_startup {game} → bool; get_autostart → bool; set_autostart {on} → bool (the entry
// read again after the change).
void register_desktop_commands(commands::CommandTable& table, DesktopCommandOptions options = {});

// The games `watch_game_startup` searches, filled by the feature that knows them (the mods), which
// starts after the desktop integration; empty until then.
using StartupCatalogSlot = HookSlot<std::vector<StartupWatchGame>()>;

// The desktop integration's start-up: its commands; the slot of the games it watches.
std::shared_ptr<StartupCatalogSlot> setup_desktop(StartupContext& ctx);

}  // namespace trovalen::desktop
