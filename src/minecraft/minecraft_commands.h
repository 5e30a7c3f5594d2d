// The Minecraft link's commands: read and change the settings and the secret, test the server,
// list, save, delete and restore the actions, and test one action through the game router.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <string>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::minecraft {

class MinecraftLink;

// Runs one action of the game "minecraft" at once with the source "test" and gives the reply
// {ok, id, status, message}.
using TestActionFn = std::function<boost::asio::awaitable<boost::json::value>(std::string action_id)>;

struct MinecraftCommandDeps {
  std::shared_ptr<MinecraftLink> link;
  TestActionFn test_action;
};

// minecraft_get_config, minecraft_set_config, minecraft_set_secret, minecraft_test,
// minecraft_list_actions, minecraft_save_action, minecraft_delete_action,
// minecraft_restore_defaults, minecraft_test_action.
void register_minecraft_commands(commands::CommandTable& table, MinecraftCommandDeps deps);

}  // namespace trovalen::minecraft
