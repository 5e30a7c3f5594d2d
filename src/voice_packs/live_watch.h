// Whether the streamer is live, as the voice downloads ask it after every piece and at every
// pass of their live gate: connecting, connected or reconnecting count as live; idle (a simulated
// live included) and waiting for the live to start do not.
#pragma once

#include "startup/live_consumers.h"

#include <atomic>

namespace trovalen::voice_packs {

class ZezaWatch final : public LiveEventConsumer {
 public:
  void on_live_status(const ZezaStatus& status) override;
  [[nodiscard]] bool is_zeza() const { return live_.load(); }

 private:
  std::atomic<bool> live_{false};
};

}  // namespace trovalen::voice_packs
