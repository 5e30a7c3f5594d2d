#include "orchestrator/game_router.h"

#include "base/logging.h"

#include <mutex>
#include <utility>

namespace trovalen::orchestrator {

namespace {
constexpr auto game_router_log = logging::logger<"trovalen_app::orchestrator">;
}

boost::asio::awaitable<std::optional<std::string>> GameBridge::check_ready() { co_return std::nullopt; }

GameRouter::GameRouter(GameRouterOptions options)
    : run_id_(new_dispatch_id()),
      last_dispatches_(options.last_dispatches ? std::move(options.last_dispatches)
                                               : std::make_shared<LastDispatches>()),
      reserved_ids_(options.reserved_ids.begin(), options.reserved_ids.end()),
      readiness_hook_(std::move(options.readiness_hook)) {}

void GameRouter::insert_static_route(std::shared_ptr<GameBridge> bridge) {
  std::string id = bridge->game_id();
  static_routes_.insert_or_assign(std::move(id), std::move(bridge));
}

bool GameRouter::register_game_transport(const std::string& game_id, std::shared_ptr<GameBridge> bridge,
                                         bool readiness_via_hook) {
  if (reserved_ids_.contains(game_id) || static_routes_.contains(game_id)) {
    game_router_log().warn("{}: identifiant de jeu réservé, transport dynamique refusé", game_id);
    return false;
  }
  {
    std::unique_lock lock(readiness_mutex_);
    if (readiness_via_hook) {
      readiness_set_.insert(game_id);
    } else {
      readiness_set_.erase(game_id);
    }
  }
  std::shared_ptr<GameBridge> replaced;  // released once the lock is let go
  {
    std::unique_lock lock(routes_mutex_);
    std::shared_ptr<GameBridge>& slot = dynamic_routes_[game_id];
    replaced = std::exchange(slot, std::move(bridge));
  }
  return true;
}

bool GameRouter::unregister_game_transport(const std::string& game_id) {
  std::shared_ptr<GameBridge> removed;
  {
    std::unique_lock lock(routes_mutex_);
    auto found = dynamic_routes_.find(game_id);
    if (found == dynamic_routes_.end()) return false;
    removed = std::move(found->second);
    dynamic_routes_.erase(found);
  }
  {
    std::unique_lock lock(readiness_mutex_);
    readiness_set_.erase(game_id);
  }
  // Shut down outside the locks: the bridge may take locks of its own.
  removed->shutdown();
  return true;
}

std::shared_ptr<GameBridge> GameRouter::lookup_game_transport(const std::string& game_id) const {
  std::shared_lock lock(routes_mutex_);
  auto found = dynamic_routes_.find(game_id);
  return found == dynamic_routes_.end() ? nullptr : found->second;
}

std::shared_ptr<GameBridge> GameRouter::static_route(const std::string& game_id) const {
  auto found = static_routes_.find(game_id);
  return found == static_routes_.end() ? nullptr : found->second;
}

bool GameRouter::in_readiness_set(const std::string& game_id) const {
  std::shared_lock lock(readiness_mutex_);
  return readiness_set_.contains(game_id);
}

std::vector<std::shared_ptr<GameBridge>> GameRouter::all_bridges() const {
  std::vector<std::shared_ptr<GameBridge>> bridges;
  bridges.reserve(static_routes_.size());
  for (const auto& [id, bridge] : static_routes_) bridges.push_back(bridge);
  std::shared_lock lock(routes_mutex_);
  for (const auto& [id, bridge] : dynamic_routes_) bridges.push_back(bridge);
  return bridges;
}

}  // namespace trovalen::orchestrator
