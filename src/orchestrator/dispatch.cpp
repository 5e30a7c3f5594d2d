#include "orchestrator/dispatch.h"

#include "orchestrator/game_router.h"

#include <chrono>
#include <optional>
#include <utility>

namespace trovalen::orchestrator {

namespace {

std::uint64_t unix_seconds_now() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return seconds.count() < 0 ? 0 : static_cast<std::uint64_t>(seconds.count());
}

DispatchOutcome not_ready(const std::string& dispatch_id, std::string message) {
  return DispatchOutcome{dispatch_id, std::move(message), false, DispatchStatus::NotReady};
}

}  // namespace

boost::asio::awaitable<DispatchOutcome> run_dispatch(std::shared_ptr<GameRouter> router, const DispatchJob& job,
                                                     std::string dispatch_id, std::uint64_t created_at,
                                                     std::uint64_t generation) {
  BridgeCall call;
  call.event_context = job.context;
  call.dispatch_id = dispatch_id;
  call.action_id = job.action.action_id;
  call.run_id = router->run_id();
  call.params = job.action.params;
  call.created_at = created_at;
  call.generation = generation;
  call.count = job.count;
  call.from_orchestrator = true;

  const std::string& game = job.action.game;
  std::optional<DispatchOutcome> outcome;
  // Held until the end, so a new registration of the same id may replace the route meanwhile.
  std::shared_ptr<GameBridge> bridge = router->static_route(game);
  if (bridge) {
    if (const auto& hook = router->readiness_hook()) {
      std::optional<std::string> refusal = co_await hook->check(game);
      if (refusal) outcome = not_ready(dispatch_id, std::move(*refusal));
    }
  } else if ((bridge = router->lookup_game_transport(game))) {
    std::optional<std::string> refusal;
    const auto& hook = router->readiness_hook();
    if (hook && router->in_readiness_set(game)) {
      refusal = co_await hook->check(game);
    } else {
      refusal = co_await bridge->check_ready();
    }
    if (refusal) outcome = not_ready(dispatch_id, std::move(*refusal));
  } else {
    outcome = not_ready(dispatch_id, std::string(kNoRouteText) + game);
  }
  if (!outcome) {
    DispatchOutcome answered = co_await bridge->dispatch(call);
    outcome = std::move(answered);
  }
  record_last_dispatch(router->last_dispatches(), game, *outcome);
  co_return std::move(*outcome);
}

boost::asio::awaitable<DispatchOutcome> dispatch_now(std::shared_ptr<GameRouter> router, std::string game,
                                                     std::string action, boost::json::value params, std::string source,
                                                     std::uint32_t count) {
  DispatchJob job;
  job.dispatch_id = new_dispatch_id();
  job.created_at = unix_seconds_now();
  job.context.source = std::move(source);
  job.action = ActionRef{std::move(game), std::move(action), std::move(params)};
  job.count = count == 0 ? 1 : count;
  std::string dispatch_id = job.dispatch_id;
  DispatchOutcome outcome = co_await run_dispatch(std::move(router), job, std::move(dispatch_id), job.created_at, 0);
  co_return outcome;
}

}  // namespace trovalen::orchestrator
