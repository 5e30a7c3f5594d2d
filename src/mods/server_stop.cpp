#include "mods/server_stop.h"

#include "async/channel.h"
#include "async/deadline.h"
#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "base/text.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <exception>

namespace trovalen::mods {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
constexpr auto server_stop_log = logging::logger<"trovalen_app::mods">;
constexpr auto kPollPeriod = std::chrono::milliseconds(250);

struct StopPlan {
  std::optional<fs::path> folder;
  std::optional<std::pair<std::string, std::uint16_t>> rcon;  // password file, port
};

StopPlan stop_plan(ModsState& mods, const std::string& game) {
  StopPlan plan;
  const auto entry = mods.find_game(game);
  if (!entry) return plan;
  const auto install = mods.cached_detection(game);
  if (install && install->installed) plan.folder = install->folder;
  if (entry->transport == catalog::GameTransport::rcon && plan.folder && entry->endpoint && entry->endpoint->port &&
      entry->endpoint->password_file) {
    plan.rcon = std::pair{*entry->endpoint->password_file, *entry->endpoint->port};
  }
  return plan;
}

// Ends the program (and what it started) on the blocking pool; the failure's text.
asio::awaitable<std::expected<void, std::string>> kill_child(ModsState& mods,
                                                             std::unique_ptr<platform::ChildProcess> child) {
  auto kill = [held = std::shared_ptr<platform::ChildProcess>(std::move(child))]() -> std::expected<void, std::string> {
    try {
      auto done = held->kill();
      if (!done) return std::unexpected(done.error().detail);
      return {};
    } catch (const std::exception& error) {
      return std::unexpected(std::string(error.what()));
    }
  };
  co_return co_await async::spawn_blocking(mods.blocking(), std::move(kill));
}

asio::awaitable<StopResult> force(ModsState& mods, std::unique_ptr<platform::ChildProcess> child) {
  auto killed = co_await kill_child(mods, std::move(child));
  if (!killed) co_return StopResult{StopOutcome::failed, killed.error()};
  co_return StopResult{StopOutcome::forced, {}};
}

}  // namespace

asio::awaitable<StopResult> stop_server_process(std::shared_ptr<ModsState> mods, std::string game,
                                                std::unique_ptr<platform::ChildProcess> child,
                                                SteadyClock::time_point deadline, RconStop rcon) {
  if (!child->is_running()) co_return StopResult{StopOutcome::already_stopped, {}};
  const StopPlan plan = stop_plan(*mods, game);
  if (!plan.rcon || !rcon) co_return co_await force(*mods, std::move(child));

  const auto left = deadline - SteadyClock::now();
  auto asked = co_await async::with_deadline(rcon(*plan.folder, plan.rcon->first, plan.rcon->second),
                                             std::max<SteadyClock::duration>(left, SteadyClock::duration::zero()));
  if (!asked) {
    server_stop_log().warn("{}: RCON stop sans réponse, arrêt forcé", game);
    co_return co_await force(*mods, std::move(child));
  }
  if (!*asked) {
    server_stop_log().warn("{}: RCON stop impossible ({}), arrêt forcé", game, asked->error());
    co_return co_await force(*mods, std::move(child));
  }
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (true) {
    if (!child->is_running()) co_return StopResult{StopOutcome::clean, {}};
    // The server's Java ended while the program started here (a launcher) lingers.
    auto list = [mods] { return mods->list_processes_now(); };
    const ProcessSnapshot processes = co_await async::spawn_blocking(mods->blocking(), std::move(list));
    if (processes && java_server_running(processes, *plan.folder) == RunCheck::not_running) {
      auto killed = co_await kill_child(*mods, std::move(child));
      if (!killed) co_return StopResult{StopOutcome::failed, killed.error()};
      co_return StopResult{StopOutcome::clean, {}};
    }
    if (SteadyClock::now() >= deadline) {
      server_stop_log().warn("{}: serveur toujours lancé après le délai, arrêt forcé", game);
      co_return co_await force(*mods, std::move(child));
    }
    timer.expires_after(std::min<SteadyClock::duration>(kPollPeriod, deadline - SteadyClock::now()));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

asio::awaitable<LaunchResult> stop_started_server(std::shared_ptr<ModsState> mods, std::string game, RconStop rcon) {
  const auto entry = mods->find_game(game);
  if (!entry) co_return std::unexpected("Mod inconnu : « " + text_excerpt(game) + " ».");
  std::unique_ptr<platform::ChildProcess> child = mods->servers_started().with([&](auto& map) {
    std::unique_ptr<platform::ChildProcess> taken;
    if (auto it = map.find(game); it != map.end()) {
      taken = std::move(it->second);
      map.erase(it);
    }
    return taken;
  });
  if (!child) co_return std::unexpected(entry->label + " : aucun serveur lancé par Trovalen ZEZA");
  const auto deadline = SteadyClock::now() + mods->timings().server_stop_grace;
  const StopResult result = co_await stop_server_process(mods, game, std::move(child), deadline, std::move(rcon));
  switch (result.outcome) {
    case StopOutcome::clean: co_return entry->label + " : serveur arrêté proprement";
    case StopOutcome::forced: co_return entry->label + " : serveur arrêté (forcé)";
    case StopOutcome::already_stopped: co_return entry->label + " : serveur déjà arrêté";
    case StopOutcome::failed: break;
  }
  co_return std::unexpected(entry->label + " : arrêt du serveur impossible : " + result.error);
}

asio::awaitable<std::size_t> shutdown_mods(std::shared_ptr<ModsState> mods, RconStop rcon) {
  auto companions = mods->companions_started().with([](auto& map) { return std::exchange(map, {}); });
  auto servers = mods->servers_started().with([](auto& map) { return std::exchange(map, {}); });
  const auto deadline = SteadyClock::now() + mods->timings().server_stop_grace;
  const auto executor = co_await asio::this_coro::executor;
  async::Channel<bool> ended(companions.size() + servers.size() + 1);
  std::size_t tasks = 0;
  const auto report = [ended](std::exception_ptr error, bool stopped) { (void)ended.try_send(!error && stopped); };
  for (auto& [game, child] : companions) {
    if (!child->is_running()) continue;
    auto task = [](std::shared_ptr<ModsState> mods, std::string game,
                   std::unique_ptr<platform::ChildProcess> child) -> asio::awaitable<bool> {
      auto killed = co_await kill_child(*mods, std::move(child));
      if (!killed) server_stop_log().warn("{}: arrêt du compagnon impossible : {}", game, killed.error());
      co_return killed.has_value();
    };
    asio::co_spawn(executor, task(mods, game, std::move(child)), report);
    ++tasks;
  }
  for (auto& [game, child] : servers) {
    auto task = [](std::shared_ptr<ModsState> mods, std::string game, std::unique_ptr<platform::ChildProcess> child,
                   SteadyClock::time_point deadline, RconStop rcon) -> asio::awaitable<bool> {
      const StopResult result = co_await stop_server_process(mods, game, std::move(child), deadline, std::move(rcon));
      if (result.outcome == StopOutcome::failed) {
        server_stop_log().warn("{}: arrêt du serveur impossible : {}", game, result.error);
      }
      co_return result.outcome == StopOutcome::clean || result.outcome == StopOutcome::forced;
    };
    asio::co_spawn(executor, task(mods, game, std::move(child), deadline, rcon), report);
    ++tasks;
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < tasks; ++i) {
    const auto stopped = co_await ended.receive();
    if (stopped && *stopped) ++count;
  }
  co_return count;
}

}  // namespace trovalen::mods
