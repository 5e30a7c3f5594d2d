// Whether a live is in progress for the game packs: the live's connection status as the fan-out
// reports it (simulated lives are kept out), read by the installs that wait for the end of a live
// and by the paced downloads.
#pragma once

#include "startup/live_consumers.h"

#include <atomic>

namespace trovalen::game_packs {

class LiveProbe final : public LiveEventConsumer {
 public:
  void on_live_status(const ZezaStatus& status) override;
  // True while the status is connecting, connected or reconnecting.
  [[nodiscard]] bool in_progress() const { return live_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> live_{false};
};

}  // namespace trovalen::game_packs
