// The overlays' part of the live: every event reaches the chat word board, each status the live
// indicator, and a new live the overlays' live data.
#include "zeza/live_steps.h"

namespace trovalen::zeza {
namespace {

std::string_view status_name(const ZezaStatus& status) {
  static constexpr std::string_view kNames[] = {"idle", "connecting", "connected", "reconnecting", "waiting"};
  return kNames[status.index()];
}

class OverlaysStep final : public LiveEventConsumer {
 public:
  OverlaysStep(std::shared_ptr<WordBoard> word_board, std::shared_ptr<OverlaySide> side,
               std::shared_ptr<OverlaysZeza> overlays_zeza, std::shared_ptr<const Clock> clock)
      : word_board_(std::move(word_board)),
        side_(std::move(side)),
        overlays_zeza_(std::move(overlays_zeza)),
        clock_(std::move(clock)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (word_board_) word_board_->word_board_engine(event);
  }
  void on_live_status(const ZezaStatus& status) override {
    if (!side_ || !side_->indicator) return;
    const std::uint64_t now = side_->clock ? side_->clock->now_ms() : clock_->now_ms();
    if (side_->indicator->update(status_name(status), now) && side_->notify_indicator) side_->notify_indicator();
  }
  void on_new_live(const std::string& account) override {
    if (overlays_zeza_) overlays_zeza_->begin_zeza(account);
  }

 private:
  std::shared_ptr<WordBoard> word_board_;
  std::shared_ptr<OverlaySide> side_;
  std::shared_ptr<OverlaysZeza> overlays_zeza_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace

void add_overlays_step(LiveConsumers& live, std::shared_ptr<WordBoard> word_board, std::shared_ptr<OverlaySide> side,
                       std::shared_ptr<OverlaysZeza> overlays_zeza, std::shared_ptr<const Clock> clock) {
  if (!word_board && !side && !overlays_zeza) return;
  live.add(live_position::overlays,
           std::make_shared<OverlaysStep>(std::move(word_board), std::move(side), std::move(overlays_zeza),
                                          std::move(clock)),
           SimulatedEvents::reach);
}

}  // namespace trovalen::zeza
