// The ZEZA Fest page's commands: the snapshot, the overlays added, edited and deleted (each
// written to livefest.json before it takes effect), and a POP ball emptied or made to burst as a
// test.
#pragma once

#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::livefest {

class ZezaFest;

// livefest_get, livefest_add {kind}, livefest_update {overlay}, livefest_delete {key},
// livefest_reset_ball {key}, livefest_test_burst {key}.
void register_livefest_commands(commands::CommandTable& table, std::shared_ptr<ZezaFest> fest);

}  // namespace trovalen::livefest
