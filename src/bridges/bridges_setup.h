// The game bridges' start-up: one bridge per built-in catalogue game by its transport (key
// presses, web hook, RCON), all under the application's token, reporting background work
// through one `sequence_result` emitter, handed to the game router as its static routes.
#pragma once

#include "bridges/rcon_bridge.h"
#include "catalog/records.h"
#include "orchestrator/game_router.h"
#include "platform/key_input.h"

#include <memory>
#include <vector>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::bridges {

struct BridgeSetupOptions {
  InstallLookup install_lookup;                   // none: no game's install folder is known yet
  std::shared_ptr<platform::KeyInput> key_input;  // none: the system's
};

// Builds the bridges of `catalogs` into `router` (its static bridges, and its last-outcome
// table, made here when it has none, which the emitter records into). A catalogue whose bridge
// cannot be built is logged and its game gets no route.
void setup_bridges(StartupContext& ctx, const std::vector<catalog::GameCatalog>& catalogs,
                   orchestrator::GameRouterOptions& router, BridgeSetupOptions options = {});

}  // namespace trovalen::bridges
