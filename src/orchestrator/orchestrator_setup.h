// The game router's start-up: one router for the whole run, shared by the live task, the
// commands and the games that register their routes; its test command.
#pragma once

#include <memory>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::orchestrator {

class GameRouter;

// Builds the router (a fresh run id, an empty last-outcome table) and registers test_action.
[[nodiscard]] std::shared_ptr<GameRouter> setup_orchestrator(StartupContext& ctx);

}  // namespace trovalen::orchestrator
