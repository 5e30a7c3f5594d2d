// The six commands through which the interface shows, checks, installs, cancels and removes game
// packs.
#pragma once

#include "game_packs/install_flow.h"
#include "game_packs/installer.h"
#include "game_packs/pack_hooks.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::game_packs {

struct GamePackCommandDeps {
  std::shared_ptr<GamePackInstaller> installer;
  PackCatalogs catalogs;
  std::shared_ptr<PackHooks> hooks;
  FolderInUse game_running;
  std::vector<std::filesystem::path> kept_folders;
};

void register_game_pack_commands(commands::CommandTable& table, GamePackCommandDeps deps);

}  // namespace trovalen::game_packs
