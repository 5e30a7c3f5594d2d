// The statuses of the game overlays (idle, running, paused, finished) as the interface shows them:
// recomputed from the games store after anything that may have changed a game, and handed to the
// interface only when they differ from the last ones handed over.
#pragma once

#include "base/json.h"
#include "overlay_store/games_store.h"

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace trovalen::overlay_live {

using overlay_store::GamesStore;
using overlay_store::GameStatuses;

// The JSON form: one object whose members are the overlay ids in order, each with its status name.
[[nodiscard]] json::Json write_game_statuses(const GameStatuses& statuses);

class GameStatusPublisher {
 public:
  using Hook = std::function<void(const GameStatuses&)>;

  // `published`: the statuses the interface already has (those of the games loaded at start-up),
  // so that nothing is published until a status really changes.
  GameStatusPublisher(std::shared_ptr<GamesStore> games, GameStatuses published);

  // Installed once at start-up; without one, publishing only keeps the last statuses.
  void set_hook(Hook hook);

  // Recomputes the statuses and, when they changed, keeps and hands them to the hook; whether
  // they changed. Publishers run concurrently (commands, the live, the timed steps): one
  // publication runs at a time, from reading the games to calling the hook, so an older reading
  // can never be handed over after a newer one. The hook runs under no lock of the games.
  bool publish();

  [[nodiscard]] GameStatuses published() const;

 private:
  std::shared_ptr<GamesStore> games_;
  mutable std::mutex publishing_;
  GameStatuses published_;
  mutable std::shared_mutex hook_mutex_;
  std::shared_ptr<const Hook> hook_;
};

}  // namespace trovalen::overlay_live
