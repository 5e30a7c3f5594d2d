// The live history: real events go to the open live record, crediting the active scene; the
// statuses count the connected time; a new live files the open record and starts another.
#include "zeza/bookkeeping.h"
#include "zeza/live_steps.h"

namespace trovalen::zeza {
namespace {

class HistoryStep final : public LiveEventConsumer {
 public:
  HistoryStep(std::shared_ptr<ZezaHistory> history, std::shared_ptr<ActiveSceneProvider> active_scene)
      : history_(std::move(history)), active_scene_(std::move(active_scene)) {}

  void on_live_event(const ZezaEvent& event) override { history_->record_zeza_history(event, active_scene()); }
  void on_live_status(const ZezaStatus& status) override {
    if (std::holds_alternative<ZezaIdle>(status)) {
      history_->end_zeza_record();
    } else if (std::holds_alternative<ZezaConnected>(status)) {
      history_->zeza_connected(active_scene());
    } else {
      history_->zeza_interrupted();
    }
  }
  void on_new_live(const std::string& account) override { history_->start_zeza_record(account); }

 private:
  ActiveScene active_scene() const {
    if (active_scene_) return active_scene_->active_scene();
    return ActiveScene{std::string(kNoActiveScene), std::nullopt, std::nullopt};
  }

  std::shared_ptr<ZezaHistory> history_;
  std::shared_ptr<ActiveSceneProvider> active_scene_;
};

}  // namespace

void add_history_step(LiveConsumers& live, std::shared_ptr<ZezaHistory> history,
                      std::shared_ptr<ActiveSceneProvider> active_scene) {
  if (!history) return;
  live.add(live_position::history, std::make_shared<HistoryStep>(std::move(history), std::move(active_scene)),
           SimulatedEvents::kept_out);
}

}  // namespace trovalen::zeza
