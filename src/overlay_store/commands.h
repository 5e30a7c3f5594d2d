// The overlays page's instance commands: overlays_list (with the one-time hand-over of the
// default boards' older settings), overlays_create, overlays_update, overlays_duplicate,
// overlays_delete and overlays_reorder. Each change is saved before it shows, then announced.
#pragma once

#include "overlay_store/games_store.h"
#include "overlay_store/goals.h"
#include "overlay_store/jar_state.h"
#include "overlay_store/word_boards.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovalen {
class Clock;
class DayClock;
namespace commands {
class CommandTable;
}
}  // namespace trovalen

namespace trovalen::overlay_store {

class OverlayInstanceStore;

// What other modules do once an overlay was deleted and its stored state removed (their run-time
// entries for it dropped, the games' statuses published). Listeners are added at start-up and run
// with no lock of the overlays held.
class OverlayDeletionListeners {
 public:
  using Listener = std::function<void(const std::string& overlay_id)>;
  void add(Listener listener);
  void notify(const std::string& overlay_id) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
};

struct InstanceCommandDeps {
  std::shared_ptr<OverlayInstanceStore> store;
  std::shared_ptr<Clock> clock;
  // The state kept beside each overlay, kept in step with the list: a goal starts afresh when its
  // count changes, a word board when its words do, and a deleted overlay leaves nothing behind.
  // Each may be none (that state is then not kept).
  std::shared_ptr<GoalsStore> goals;
  std::shared_ptr<JarsStore> jars;
  std::shared_ptr<WordBoardStore> word_boards;
  std::shared_ptr<GamesStore> games;
  std::shared_ptr<DayClock> day_clock;                  // none: the day in UTC
  std::shared_ptr<OverlayDeletionListeners> deletions;  // none: nobody to tell
};

void register_instance_commands(commands::CommandTable& table, const InstanceCommandDeps& deps);

}  // namespace trovalen::overlay_store
