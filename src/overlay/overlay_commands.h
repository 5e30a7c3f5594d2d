// The overlay server's commands: its status, the link names check and fix, a new link code,
// the diagnostics, the page view reports and whether this install lived the link codes' arrival.
#pragma once

#include "overlay/link_names.h"
#include "overlay/status.h"

#include <memory>
#include <optional>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::overlay {

struct OverlayCommandDeps {
  std::shared_ptr<OverlayStatusSlot> status;
  std::shared_ptr<LinkCode> link_code;
  std::shared_ptr<LinkHostChoice> link_choice;
  PageContext context;
  ResolveName resolve;
  bool older_install = false;                    // the data folder came from a version before link codes
  std::optional<async::CancellationToken> stop;  // the program's token (see choose_link_host)
};

void register_overlay_commands(commands::CommandTable& table, OverlayCommandDeps deps);

}  // namespace trovalen::overlay
