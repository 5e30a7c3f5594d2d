// Starting and stopping the programs the streamer asks for: a game through the store's launcher,
// a game server or a mod's companion program. One system implementation, held as a shared
// handle; tests give their own.
#pragma once

#include "platform/error.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trovalen::platform {

// A program started by a `ProcessRunner`, owned by the caller. Dropping the handle leaves the
// program running.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  [[nodiscard]] virtual std::uint32_t id() const = 0;
  // Whether it still runs, without waiting.
  [[nodiscard]] virtual bool is_running() = 0;
  // Ends it and every process it started; success once they have ended (at once for a program
  // that has already ended). A program that outlives the time bound is an error.
  [[nodiscard]] virtual std::expected<void, PlatformError> kill() = 0;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Asks the system to start a Steam game by its app id (the store's address handed to the
  // desktop's opener); success once the opener ran, whatever it answered.
  [[nodiscard]] virtual std::expected<void, PlatformError> start_steam_game(std::uint32_t app_id) = 0;
  // Starts `program` (a path, never looked up) in `folder`, with a console window where the
  // system has them.
  [[nodiscard]] virtual std::expected<std::unique_ptr<ChildProcess>, PlatformError> spawn_console(
      const std::filesystem::path& program, const std::filesystem::path& folder) = 0;
  // The same without a window.
  [[nodiscard]] virtual std::expected<std::unique_ptr<ChildProcess>, PlatformError> spawn_hidden(
      const std::filesystem::path& program, const std::filesystem::path& folder) = 0;
  // The same with arguments, each handed as it is (no shell reads them).
  [[nodiscard]] virtual std::expected<std::unique_ptr<ChildProcess>, PlatformError> spawn_hidden_with_args(
      const std::filesystem::path& program, const std::vector<std::string>& arguments,
      const std::filesystem::path& folder) = 0;
};

// This system's runner. On Linux each program starts in a session of its own (its process group
// is its whole tree); `kill` ends the group and waits at most `kill_wait` for the program to end.
[[nodiscard]] std::shared_ptr<ProcessRunner> make_system_process_runner(
    std::chrono::milliseconds kill_wait = std::chrono::seconds(5));

}  // namespace trovalen::platform
