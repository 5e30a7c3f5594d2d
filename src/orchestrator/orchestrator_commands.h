// The orchestrator's command for the pages: test_action, which tries one action of a game at
// once, outside the game's queue.
#pragma once

#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::orchestrator {

class GameRouter;

// What the orchestrator's commands reach.
struct OrchestratorCommandDeps {
  std::shared_ptr<GameRouter> router;
};

// test_action {"game", "action", "count" (optional, 1 when absent), "params" (optional, {} when
// absent)}: replies the outcome as {"ok", "id", "status", "message"}.
void register_orchestrator_commands(commands::CommandTable& table, OrchestratorCommandDeps deps);

}  // namespace trovalen::orchestrator
