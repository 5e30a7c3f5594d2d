// The live task's rules and orchestrator as the application builds them: the active scene's rules
// on the rules engine, and the game-action orchestrator over the game router.
#pragma once

#include "base/clock.h"
#include "zeza/live_links.h"

#include <boost/asio/any_io_executor.hpp>

#include <memory>

namespace trovalen::presets {
class SceneStore;
}
namespace trovalen::orchestrator {
class GameRouter;
}
namespace trovalen::gifts {
class GiftCatalogue;
}

namespace trovalen::zeza {

// The rules of the scene store's active scene (read again at every reload) on a rules engine
// reading `clock`. The engine forgets the memory of a live (streaks, like steps, follows) each
// time the live task starts a new live or changes account. With the gift catalogue, a rule for
// one id of a gift also matches the gift's other ids (same name and price).
[[nodiscard]] std::shared_ptr<ZezaRulesEngine> scene_rules_engine(
    std::shared_ptr<const presets::SceneStore> scenes, std::shared_ptr<const Clock> clock,
    std::shared_ptr<const gifts::GiftCatalogue> gifts = {});

// Makes the live task's orchestrator: one queue and worker per game on `executor`, reaching the
// games through `router`; the reports go to the live task's reporter.
[[nodiscard]] OrchestratorFactory game_orchestrator(boost::asio::any_io_executor executor,
                                                    std::shared_ptr<orchestrator::GameRouter> router);

}  // namespace trovalen::zeza
