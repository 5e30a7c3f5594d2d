// The live commands of the interface: choose the TikTok account, switch automatic connection on
// or off, connect, disconnect, read the connection status, and play a simulated series of gifts.
// None of them talks to TikTok: they change the settings and the auto-connect memory, read the
// shared status, and hand requests to the live task.
#pragma once

#include "auto_connect/auto_connect.h"

#include <cstdint>
#include <string_view>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::zeza {

// A simulation plays at most this many gifts, at most this long apart.
inline constexpr std::uint32_t kMaxSimulationEvents = 500;
inline constexpr std::uint64_t kMaxSimulationGapMs = 10'000;

// The answers of the commands that the streamer reads.
inline constexpr std::string_view kNoUsernameText = "Indiquez votre @TikTok.";
inline constexpr std::string_view kSimulationRefusedText =
    "Simulation impossible pendant une connexion au live : déconnectez-vous d'abord.";
inline constexpr std::string_view kSimulationRunningText =
    "Une simulation est déjà en cours : attendez qu'elle se termine.";
inline constexpr std::string_view kSimulationReconnectingText =
    "Simulation impossible pendant la reconnexion au live : déconnectez-vous d'abord.";

// set_tiktok_username, set_auto_connect, connect_tiktok, disconnect_tiktok, get_zeza_status,
// simulate_zeza, over the settings, the auto-connect memory, the status and the control channel
// of `link`.
void register_zeza_commands(commands::CommandTable& table, AutoConnectLink link);

}  // namespace trovalen::zeza
