// The history's reaction to the live: every real event goes to the live in progress, credited to
// the active scene; the statuses book the connected time; a new live ends the previous record
// and starts another.
#include "history/history_setup.h"
#include "startup/live_consumers.h"

namespace trovalen::history {
namespace {

class HistoryConsumer final : public LiveEventConsumer {
 public:
  HistoryConsumer(std::shared_ptr<HistoryStore> history, std::shared_ptr<const ActiveSceneCache> scenes)
      : history_(std::move(history)), scenes_(std::move(scenes)) {}

  void on_live_event(const ZezaEvent& event) override { history_->record_zeza_event(event, active_scene()); }
  void on_live_status(const ZezaStatus& status) override {
    if (std::holds_alternative<ZezaIdle>(status)) {
      history_->finish_zeza_now();
    } else if (std::holds_alternative<ZezaConnected>(status)) {
      history_->resume_booking(active_scene());
    } else {
      history_->pause_booking();
    }
  }
  void on_new_live(const std::string& account) override { history_->start_zeza(account); }

 private:
  // Asked before the history's lock is taken.
  ActiveScene active_scene() const { return scenes_ ? scenes_->get() : no_active_scene(); }

  std::shared_ptr<HistoryStore> history_;
  std::shared_ptr<const ActiveSceneCache> scenes_;
};

}  // namespace

void add_history_consumer(LiveConsumers& live, std::shared_ptr<HistoryStore> history,
                          std::shared_ptr<const ActiveSceneCache> scenes) {
  if (!history) return;
  live.add(live_position::history, std::make_shared<HistoryConsumer>(std::move(history), std::move(scenes)),
           SimulatedEvents::kept_out);
}

}  // namespace trovalen::history
