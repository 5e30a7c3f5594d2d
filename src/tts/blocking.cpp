#include "tts/blocking.h"

#include "tts/internal/blocking_race.h"

#include <fmt/format.h>

namespace trovalen::tts {

boost::asio::awaitable<std::expected<std::string, std::string>> run_blocking_synthesis(
    std::shared_ptr<BlockedCount> blocked, std::chrono::milliseconds time_limit, std::string label,
    boost::asio::any_io_executor pool, SoundJob job) {
  using Result = std::expected<std::string, std::string>;
  if (blocked->load() != 0) {
    co_return std::unexpected(
        fmt::format("{} : une lecture précédente est encore bloquée, réessayez dans un moment.", label));
  }
  std::function<Result()> work = std::move(job);
  std::function<void()> abandon = [blocked] { blocked->fetch_add(1); };
  std::function<void()> late_end = [blocked] { blocked->fetch_sub(1); };
  auto raced = co_await internal::race_blocking<Result>(std::move(pool), time_limit, std::move(work),
                                                        std::move(abandon), std::move(late_end));
  switch (raced.first) {
    case internal::RaceEnd::output: co_return std::move(*raced.second);
    case internal::RaceEnd::failed: co_return std::unexpected(fmt::format("{} : la synthèse s'est arrêtée.", label));
    case internal::RaceEnd::limit: break;
  }
  co_return std::unexpected(fmt::format("{} : délai dépassé.", label));
}

}  // namespace trovalen::tts
