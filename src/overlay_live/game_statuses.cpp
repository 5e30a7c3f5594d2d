#include "overlay_live/game_statuses.h"

#include "base/json_mapping.h"

#include <utility>

namespace trovalen::overlay_live {

json::Json write_game_statuses(const GameStatuses& statuses) {
  boost::json::object object;
  object.reserve(statuses.size());
  for (const auto& [id, status] : statuses) object.emplace(id, json::to_json_value(json::MapTag{}, status));
  return object;
}

GameStatusPublisher::GameStatusPublisher(std::shared_ptr<GamesStore> games, GameStatuses published)
    : games_(std::move(games)), published_(std::move(published)) {}

void GameStatusPublisher::set_hook(Hook hook) {
  auto shared = std::make_shared<const Hook>(std::move(hook));
  std::unique_lock lock(hook_mutex_);
  hook_ = std::move(shared);
}

bool GameStatusPublisher::publish() {
  std::lock_guard publishing(publishing_);
  GameStatuses statuses = overlay_store::game_statuses(*games_);
  if (statuses == published_) return false;
  published_ = statuses;
  std::shared_ptr<const Hook> hook;
  {
    std::shared_lock lock(hook_mutex_);
    hook = hook_;
  }
  if (hook && *hook) (*hook)(statuses);
  return true;
}

GameStatuses GameStatusPublisher::published() const {
  std::lock_guard publishing(publishing_);
  return published_;
}

}  // namespace trovalen::overlay_live
