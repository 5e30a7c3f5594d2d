// Whether a custom game's program runs: the process list is read by one shared scanner, which a
// caller waits for at most half a second, so that many questions at once never pile up scans.
#pragma once

#include "platform/processes.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::custom_games {

enum class Running : std::uint8_t { yes, no, unknown };

class ProcessScanner {
 public:
  using Lister = std::function<std::expected<std::vector<platform::ProcessInfo>, platform::PlatformError>()>;
  static constexpr std::chrono::milliseconds kWait{500};

  explicit ProcessScanner(Lister lister = &platform::list_processes);

  // The running processes; none when the scanner stayed busy for `wait` or the list cannot be had.
  [[nodiscard]] std::optional<std::vector<platform::ProcessInfo>> scan(std::chrono::milliseconds wait = kWait);

 private:
  Lister lister_;
  std::timed_mutex busy_;
};

// Whether a process of that executable name runs (names compared as platform::same_program_name
// compares them); unknown when the list cannot be had. The scan runs on `pool`.
[[nodiscard]] boost::asio::awaitable<Running> custom_game_running(ProcessScanner& scanner,
                                                                  boost::asio::any_io_executor pool, std::string exe);

}  // namespace trovalen::custom_games
