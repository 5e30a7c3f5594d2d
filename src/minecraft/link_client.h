// One console command to one game server: the Minecraft link speaks through the same command
// sender as the custom games' consoles (ServerTap, RCON, or a sender that refuses everything),
// shared by every action running on its link.
#pragma once

#include "bridges/command_sequence.h"

#include <expected>
#include <string>

namespace trovalen::minecraft {

// `refused` is true when our own checks or the server's answer refused the command; false when
// no connection was made, the server did not answer in time, or its answer was cut off.
using SendFailure = bridges::SendError;
using SendResult = std::expected<std::string, SendFailure>;
using LinkClient = bridges::CommandSender;
// Refuses every command with its text.
using UnavailableClient = bridges::FailingSender;

}  // namespace trovalen::minecraft
