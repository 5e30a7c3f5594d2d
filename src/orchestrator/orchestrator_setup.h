// The game router's start-up: one router for the whole run, shared by the live task, the
// commands and the games that register their routes; its test command.
#pragma once

#include "orchestrator/game_router.h"

#include <memory>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::orchestrator {

// Builds the router (a fresh run id, an empty last-outcome table, the catalogue's reserved ids in
// `options`) and registers test_action.
[[nodiscard]] std::shared_ptr<GameRouter> setup_orchestrator(StartupContext& ctx, GameRouterOptions options = {});

}  // namespace trovalen::orchestrator
