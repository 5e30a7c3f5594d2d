// The overlays page's instance commands: overlays_list (with the one-time hand-over of the
// default boards' older settings), overlays_create, overlays_update, overlays_duplicate,
// overlays_delete and overlays_reorder. Each change is saved before it shows, then announced.
#pragma once

#include <memory>

namespace trovalen {
class Clock;
namespace commands {
class CommandTable;
}
}  // namespace trovalen

namespace trovalen::overlay_store {

class OverlayInstanceStore;

struct InstanceCommandDeps {
  std::shared_ptr<OverlayInstanceStore> store;
  std::shared_ptr<Clock> clock;
};

void register_instance_commands(commands::CommandTable& table, const InstanceCommandDeps& deps);

}  // namespace trovalen::overlay_store
