// The live indicator of the overlays: each connection status, timed by the overlays' clock.
#include "zeza/live_steps.h"

namespace trovalen::zeza {
namespace {

std::string_view status_name(const ZezaStatus& status) {
  static constexpr std::string_view kNames[] = {"idle", "connecting", "connected", "reconnecting", "waiting"};
  return kNames[status.index()];
}

class LiveIndicatorStep final : public LiveEventConsumer {
 public:
  LiveIndicatorStep(std::shared_ptr<OverlaySide> side, std::shared_ptr<const Clock> clock)
      : side_(std::move(side)), clock_(std::move(clock)) {}

  void on_live_status(const ZezaStatus& status) override {
    if (!side_->indicator) return;
    const std::uint64_t now = side_->clock ? side_->clock->now_ms() : clock_->now_ms();
    if (side_->indicator->update(status_name(status), now) && side_->notify_indicator) side_->notify_indicator();
  }

 private:
  std::shared_ptr<OverlaySide> side_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace

void add_live_indicator_step(LiveConsumers& live, std::shared_ptr<OverlaySide> side,
                             std::shared_ptr<const Clock> clock) {
  if (!side) return;
  live.add(live_position::overlays, std::make_shared<LiveIndicatorStep>(std::move(side), std::move(clock)),
           SimulatedEvents::reach);
}

}  // namespace trovalen::zeza
