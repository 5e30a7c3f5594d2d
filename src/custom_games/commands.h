// The custom-games page's commands: custom_games_list, custom_game_create, custom_game_update,
// custom_game_delete, custom_game_set_rcon and custom_game_set_rcon_password, and the tries
// custom_game_test_action and custom_game_test_rcon. Each change is
// saved before it shows, keeps the game's transport registered and is announced with
// custom_games_changed; no reply and no event carries a password.
#pragma once

#include "async/cancellation_token.h"

#include <memory>

namespace trovalen::commands {
class CommandTable;
}
namespace trovalen::orchestrator {
class GameRouter;
}

namespace trovalen::custom_games {

class CustomGameStore;

struct CustomGameCommandDeps {
  std::shared_ptr<CustomGameStore> store;
  std::shared_ptr<orchestrator::GameRouter> router;  // none: test actions cannot run
  async::CancellationToken app_token;                // ends the wait of a delayed test action
};

void register_custom_game_commands(commands::CommandTable& table, CustomGameCommandDeps deps);

}  // namespace trovalen::custom_games
