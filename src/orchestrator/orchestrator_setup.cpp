#include "orchestrator/orchestrator_setup.h"

#include "orchestrator/game_router.h"
#include "orchestrator/orchestrator_commands.h"
#include "startup/startup_context.h"

namespace trovalen::orchestrator {

std::shared_ptr<GameRouter> setup_orchestrator(StartupContext& ctx, GameRouterOptions options) {
  // The catalogue games' bridges join here once the game bridges exist.
  auto router = std::make_shared<GameRouter>(std::move(options));
  register_orchestrator_commands(ctx.commands, OrchestratorCommandDeps{router});
  return router;
}

}  // namespace trovalen::orchestrator
