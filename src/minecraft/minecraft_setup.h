// The Minecraft link's start-up: its settings, secret and actions loaded, its first client, its
// commands, and its start-up warnings.
#pragma once

#include <memory>

namespace trovalen {
struct StartupContext;
namespace orchestrator {
class GameRouter;
}
}  // namespace trovalen

namespace trovalen::minecraft {

class MinecraftLink;

// Loads the link from the data folder and registers its commands; the router runs its test
// action. Changes reach the pages as the event "minecraft_changed".
std::shared_ptr<MinecraftLink> setup_minecraft(StartupContext& ctx, std::shared_ptr<orchestrator::GameRouter> router);

}  // namespace trovalen::minecraft
