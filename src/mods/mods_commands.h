// The mods commands of the pages: list_mods (the mods screen's list) and set_mod_force_send.
#pragma once

#include "base/hook_slot.h"
#include "mods/game_folder.h"
#include "mods/mod_list.h"
#include "mods/mods_server.h"
#include "mods/mods_state.h"
#include "mods/server_stop.h"
#include "settings/settings.h"

#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::mods {

struct ModsCommandDeps {
  std::shared_ptr<ModsState> mods;
  std::shared_ptr<orchestrator::LastDispatches> last_dispatches;
  std::shared_ptr<HookSlot<std::optional<orchestrator::Reachability>(const std::string&)>> reachability;
  std::shared_ptr<SettingsStore> settings;
  RconStop rcon_stop;  // none: servers are ended by force
  // Where the latest versions are refreshed from (at most every 1800 s, when the list is read).
  std::shared_ptr<const ModsServer> server;
};

// list_mods {} → [ModGameState...]; set_mod_force_send {"game", "on"} → null; launch_mod_game
// {"game"} → {"message", "refused"}; launch_own_game, launch_mod_companion, stop_mod_companion,
// stop_mod_server {"game"} → the French answer; set_game_folder {"game", "folder"} → null, the
// folder (none clears the choice) one that the calling window's folder dialog returned.
void register_mods_commands(commands::CommandTable& table, ModsCommandDeps deps);

// Switches the game's force-send flag: saved in the settings first, then in the mods state, so
// that a failed save changes nothing; the French failure text.
[[nodiscard]] std::expected<void, std::string> set_mod_force_send(ModsState& mods, SettingsStore* settings,
                                                                  const std::string& game, bool on);

}  // namespace trovalen::mods
