// The lives history at start-up: the lives read from "history/lives", the live's consumer that
// records the live in progress, the hook the scene commands call when the active scene changes,
// the analytics import commands, and the exit's entries (the live in progress ended, then the
// history written in both save passes).
#pragma once

#include "history/history_store.h"

#include <functional>
#include <memory>
#include <mutex>

namespace trovalen {
class LiveConsumers;
struct StartupContext;
}  // namespace trovalen
namespace trovalen::presets {
class ActiveSceneSource;
}

namespace trovalen::history {

// The active scene as the scene commands last told it: read for every live event, so that the
// live never copies the scene list to know it.
class ActiveSceneCache {
 public:
  explicit ActiveSceneCache(ActiveScene scene = no_active_scene()) : scene_(std::move(scene)) {}
  [[nodiscard]] ActiveScene get() const {
    std::lock_guard lock(mutex_);
    return scene_;
  }
  void set(ActiveScene scene) {
    std::lock_guard lock(mutex_);
    scene_ = std::move(scene);
  }

 private:
  mutable std::mutex mutex_;
  ActiveScene scene_;
};

// Registers the live's consumer of the history: real events go to the live in progress with the
// active scene of `scenes` (none: "Aucune scène"); `connected` resumes the booking of connected
// time, `connecting`, `reconnecting` and `waiting` pause it, `idle` ends the live; a new live
// starts a record.
void add_history_consumer(LiveConsumers& live, std::shared_ptr<HistoryStore> history,
                          std::shared_ptr<const ActiveSceneCache> scenes);

struct HistorySetup {
  std::shared_ptr<HistoryStore> store;
  // What the scene commands call after a change of the active scene.
  std::function<void(const ActiveScene&)> note_active_scene;
};

// `scenes` tells the active scene at start-up (none: "Aucune scène"); the scene commands then tell
// each change through `note_active_scene`.
[[nodiscard]] HistorySetup setup_history(StartupContext& ctx, std::shared_ptr<const presets::ActiveSceneSource> scenes);

}  // namespace trovalen::history
