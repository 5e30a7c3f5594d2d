#include "orchestrator/orchestrator_setup.h"

#include "orchestrator/game_router.h"
#include "orchestrator/orchestrator_commands.h"
#include "startup/startup_context.h"

namespace trovalen::orchestrator {

std::shared_ptr<GameRouter> setup_orchestrator(StartupContext& ctx, GameRouterOptions options) {
  auto bridges = std::move(options.static_bridges);
  auto router = std::make_shared<GameRouter>(std::move(options));
  for (auto& bridge : bridges) router->insert_static_route(std::move(bridge));
  register_orchestrator_commands(ctx.commands, OrchestratorCommandDeps{router});
  return router;
}

}  // namespace trovalen::orchestrator
