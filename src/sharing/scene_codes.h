// Scenes that travel by share code: a scene's bundle handed to the share server's scene service
// for a code, and a code's bundle fetched and imported as a new scene.
#pragma once

#include "commands/command_table.h"
#include "sharing/client.h"

#include <memory>
#include <string_view>

namespace trovalen::presets {
class SceneTransfer;
}

namespace trovalen::sharing {

inline constexpr std::string_view kScenesUnreachable = "Serveur des scènes injoignable (connexion internet ?).";
inline constexpr std::string_view kScenesUnreadable = "Réponse illisible du serveur des scènes.";
inline constexpr std::string_view kScenesTooLarge = "Réponse trop lourde du serveur des scènes.";
inline constexpr std::uint64_t kMaxSceneBytes = 1'048'576;

// scene_share_code and scene_import_code.
void register_scene_code_commands(commands::CommandTable& table, std::shared_ptr<ShareServer> server,
                                  std::shared_ptr<const presets::SceneTransfer> scenes);

}  // namespace trovalen::sharing
