#include "custom_games/running.h"

#include "async/spawn_blocking.h"

namespace trovalen::custom_games {

ProcessScanner::ProcessScanner(Lister lister) : lister_(std::move(lister)) {}

std::optional<std::vector<platform::ProcessInfo>> ProcessScanner::scan(std::chrono::milliseconds wait) {
  std::unique_lock lock(busy_, std::defer_lock);
  if (!lock.try_lock_for(wait)) return std::nullopt;
  auto list = lister_();
  if (!list) return std::nullopt;
  return std::move(*list);
}

boost::asio::awaitable<Running> custom_game_running(ProcessScanner& scanner, boost::asio::any_io_executor pool,
                                                    std::string exe) {
  auto scan = [&scanner] { return scanner.scan(); };
  auto processes = co_await async::spawn_blocking(std::move(pool), std::move(scan));
  if (!processes) co_return Running::unknown;
  for (const auto& process : *processes) {
    if (platform::same_program_name(process.name, exe)) co_return Running::yes;
  }
  co_return Running::no;
}

}  // namespace trovalen::custom_games
