// The Minecraft link's ServerTap client lent to the custom games whose console connection is
// "servertap": the one HTTP client of that protocol, seen through the console-link interface of
// the game bridges.
#pragma once

#include "bridges/rcon_client.h"

namespace trovalen {
struct StartupContext;
}

namespace trovalen::minecraft {

// Makes a ServerTap client for a custom game's host, port and key; its requests run on the
// start-up's blocking pool. None without a runtime (nothing would run the requests).
[[nodiscard]] bridges::ServertapFactory custom_game_servertap(const StartupContext& ctx);

}  // namespace trovalen::minecraft
