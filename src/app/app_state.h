// The one application-state record: what the shell and the exit sequence read (the settings, the
// live's status, the commands, the exit entries), and the owners of every other handle of the
// start-up. The state builder fills it once; nothing replaces a field afterwards, and everything
// that changes lives behind the locks of the objects the fields point to. Members are released in
// reverse declaration order when the record goes: the registries first (their handlers hold
// features' handles), then the features, newest first.
#pragma once

#include "commands/command_table.h"
#include "live_records/zeza_status.h"
#include "startup/exit_entries.h"
#include "startup/startup_context.h"
#include "startup/startup_owners.h"

#include <memory>

namespace trovalen {

class SettingsStore;
namespace dock_float {
class DockFloat;
}
namespace irl_display {
class IrlDisplay;
}

struct AppState {
  // The general settings (the tray remembers there that its notice was shown).
  std::shared_ptr<SettingsStore> settings;
  // The last connection status reported by the live task (the tray shows it); idle until the
  // first report.
  std::shared_ptr<ZezaStatusSlot> zeza_state = std::make_shared<ZezaStatusSlot>();
  // The start's warnings, until the interface takes them (the shell's tray says they wait while
  // the window is hidden).
  std::shared_ptr<StartupWarnings> warnings;
  // Every other handle the setups returned, released in the reverse order of the start-up.
  std::shared_ptr<StartupOwners> owners = std::make_shared<StartupOwners>();
  // The commands of the pages, registered by each feature as it is built in.
  commands::CommandTable commands;
  // What the exit sequence saves and stops; each feature adds its entries as it is built in.
  ExitEntries exit_entries;
  // The floating dock's controller, to which the shell attaches its windows.
  std::shared_ptr<dock_float::DockFloat> dock_float;
  // The IRL display's controller, to which the shell attaches its windows too.
  std::shared_ptr<irl_display::IrlDisplay> irl_display;
};

}  // namespace trovalen
