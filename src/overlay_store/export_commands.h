// The commands that write one overlay to a file the streamer chose (overlays_export) and add
// the overlay of such a file (overlays_import). Both run their file work on the blocking pool;
// the path is the file itself, used as given.
#pragma once

#include "overlay_store/commands.h"

namespace trovalen::overlay_store {

void register_export_commands(commands::CommandTable& table, const InstanceCommandDeps& deps);

}  // namespace trovalen::overlay_store
