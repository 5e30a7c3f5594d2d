// The Minecraft link's start-up: its settings, secret and actions loaded, its first client, its
// commands, and its start-up warnings.
#pragma once

#include <memory>

namespace trovalen {
struct StartupContext;
namespace orchestrator {
class GameRouter;
}
namespace catalog {
class CatalogStore;
}
}  // namespace trovalen

namespace trovalen::minecraft {

class MinecraftLink;

// Loads the link from the data folder, registers it as the game "minecraft" (its catalogue entry
// and its transport in the router) and registers its commands. Changes reach the pages as the
// event "minecraft_changed".
std::shared_ptr<MinecraftLink> setup_minecraft(StartupContext& ctx, std::shared_ptr<orchestrator::GameRouter> router,
                                               std::shared_ptr<catalog::CatalogStore> catalog);

}  // namespace trovalen::minecraft
