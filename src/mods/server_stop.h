// Stopping what the application started for the games: a game server asked over RCON to stop and
// given what is left of a 15 s grace before it is ended by force, companions ended at once; and
// the same for everything at exit.
#pragma once

#include "mods/launch.h"
#include "mods/mods_state.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace trovalen::mods {

// Sends "stop" to the server over RCON (its folder, the password file relative to it, the port):
// nothing once it answered, or the failure's text (which never holds the password).
using RconStop = std::function<boost::asio::awaitable<std::expected<void, std::string>>(
    std::filesystem::path folder, std::string password_file, std::uint16_t port)>;

enum class StopOutcome { clean, forced, already_stopped, failed };

struct StopResult {
  StopOutcome outcome = StopOutcome::failed;
  std::string error;
};

// Stops one server the application started, within `deadline`.
[[nodiscard]] boost::asio::awaitable<StopResult> stop_server_process(std::shared_ptr<ModsState> mods, std::string game,
                                                                     std::unique_ptr<platform::ChildProcess> child,
                                                                     SteadyClock::time_point deadline, RconStop rcon);

// The command's stop of the server started here for `game`, with its French answer.
[[nodiscard]] boost::asio::awaitable<LaunchResult> stop_started_server(std::shared_ptr<ModsState> mods,
                                                                       std::string game, RconStop rcon);

// At exit: every companion and server started here stopped side by side under one grace; how
// many were stopped.
[[nodiscard]] boost::asio::awaitable<std::size_t> shutdown_mods(std::shared_ptr<ModsState> mods, RconStop rcon);

}  // namespace trovalen::mods
