#include "orchestrator/orchestrator_setup.h"

#include "orchestrator/game_router.h"
#include "orchestrator/orchestrator_commands.h"
#include "startup/startup_context.h"

namespace trovalen::orchestrator {

std::shared_ptr<GameRouter> setup_orchestrator(StartupContext& ctx) {
  // The catalogue games' bridges and the reserved ids join here once the game catalogues exist.
  auto router = std::make_shared<GameRouter>();
  register_orchestrator_commands(ctx.commands, OrchestratorCommandDeps{router});
  return router;
}

}  // namespace trovalen::orchestrator
