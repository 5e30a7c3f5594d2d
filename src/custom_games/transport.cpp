#include "custom_games/transport.h"

#include <fmt/format.h>

#include <mutex>

namespace trovalen::custom_games {

CustomGameTransport::CustomGameTransport(CustomGame game, async::CancellationToken app_token)
    : id_(game.id), token_(app_token.child()), snapshot_(std::make_shared<const CustomGame>(std::move(game))) {}

std::shared_ptr<const CustomGame> CustomGameTransport::snapshot() const {
  std::shared_lock lock(snapshot_mutex_);
  return snapshot_;
}

void CustomGameTransport::replace_snapshot(CustomGame game) {
  auto next = std::make_shared<const CustomGame>(std::move(game));
  std::unique_lock lock(snapshot_mutex_);
  snapshot_.swap(next);
}

boost::asio::awaitable<orchestrator::DispatchOutcome> CustomGameTransport::dispatch(
    const orchestrator::BridgeCall& call) {
  orchestrator::DispatchOutcome outcome;
  outcome.dispatch_id = call.dispatch_id;
  if (token_.is_cancelled()) {
    outcome.message = std::string(kGameRemovedText);
    outcome.status = DispatchStatus::Rejected;
    co_return outcome;
  }
  // The key, console and web-hook runs of custom games are not part of this version: say so
  // plainly rather than report an action that did not happen.
  outcome.message = fmt::format("actions des jeux personnalisés pas encore disponibles ({})", call.action_id);
  outcome.status = DispatchStatus::Unsupported;
  co_return outcome;
}

void CustomGameTransport::shutdown() { token_.cancel(); }

}  // namespace trovalen::custom_games
