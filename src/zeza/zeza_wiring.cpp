#include "zeza/zeza_wiring.h"

#include "async/runtime.h"
#include "settings/settings.h"
#include "startup/exit_entries.h"
#include "startup/startup_context.h"
#include "tiktok/webcast_conversion.h"
#include "zeza/live_rules.h"
#include "zeza/zeza_commands.h"

namespace trovalen::zeza {
namespace {

namespace asio = boost::asio;

asio::awaitable<void> run_live_task(ZezaDeps deps, ZezaControlChannel control, async::CancellationToken finished) {
  try {
    co_await zeza_task(std::move(deps), std::move(control));
  } catch (...) {
    finished.cancel();
    throw;
  }
  finished.cancel();
}

asio::awaitable<void> wait_finished(async::CancellationToken finished,
                                    std::shared_ptr<async::CancelRegistration> /*closing*/) {
  co_await finished.wait();
}

}  // namespace

ZezaStarted start_zeza(const ZezaStartup& startup) {
  SinkParts parts;
  parts.ui = startup.ui;
  parts.status_slot = startup.status;
  parts.clock = startup.clock;
  parts.live = startup.live;
  auto sink = std::make_shared<ApplicationEventSink>(std::move(parts));

  ZezaDeps deps;
  deps.clock = startup.clock;
  deps.sink = sink;
  deps.timings = startup.timings;
  if (startup.games.scenes) {
    deps.rules = scene_rules_engine(startup.games.scenes, startup.clock, startup.games.gifts);
  }
  if (startup.games.router && startup.runtime) {
    deps.orchestrator = game_orchestrator(startup.runtime->executor(), startup.games.router);
  }
  auto adapter = std::make_shared<tiktok::AdapterShared>(startup.adapter);
  adapter->handler()->dock().set(startup.level_up_dock, startup.clock);
  std::weak_ptr<SettingsStore> settings = startup.settings;
  deps.source_factory = [settings, adapter]() -> std::shared_ptr<tiktok::ZezaSource> {
    if (auto current = settings.lock()) return tiktok::make_zeza_source(*current, adapter);
    return std::make_shared<tiktok::AdapterSource>(std::nullopt, adapter);
  };
  const tiktok::AdapterTimings adapter_timings = startup.adapter.timings;
  deps.simulation_factory = [adapter_timings](const ZezaSimulation& simulation) -> std::shared_ptr<tiktok::ZezaSource> {
    return std::make_shared<tiktok::SimulatedSource>(simulation_request(simulation), adapter_timings);
  };

  ZezaStarted started;
  started.sink = sink;
  started.room_id = [adapter](const std::string& user_name) { return tiktok::current_room_id(*adapter, user_name); };
  if (!startup.runtime) return started;

  async::CancellationToken finished;
  const ZezaControlChannel control = startup.control;
  auto closing = std::make_shared<async::CancelRegistration>(startup.token.on_cancel([control] { control.close(); }));
  startup.runtime->spawn(run_live_task(std::move(deps), control, finished));
  // The registration that closes the channel lives as long as the exit hook.
  started.task_ended = [finished, closing] { return wait_finished(finished, closing); };
  return started;
}

std::function<std::optional<std::string>(const std::string& user_name)> setup_zeza(
    StartupContext& ctx, const AutoConnectLink& link, LiveGames games,
    std::weak_ptr<tiktok::LevelUpDockHost> level_up_dock, const tiktok::AdapterSettings* adapter) {
  ZezaStartup live;
  if (adapter) live.adapter = *adapter;
  live.runtime = ctx.runtime;
  live.ui = ctx.ui;
  live.clock = ctx.clock;
  live.settings = link.settings;
  live.live = ctx.live;
  live.status = link.zeza_state;
  live.control = link.zeza_control;
  live.token = ctx.token;
  live.games = std::move(games);
  live.level_up_dock = std::move(level_up_dock);
  ZezaStarted started = start_zeza(live);
  ctx.exit.set_live_task_ended(std::move(started.task_ended));
  register_zeza_commands(ctx.commands, link);
  if (ctx.runtime) {
    ctx.runtime->spawn(auto_connect_task(link.settings, link.auto_connect_memo, link.zeza_state, link.zeza_control));
  }
  return std::move(started.room_id);
}

}  // namespace trovalen::zeza
