#include "game_packs/live_probe.h"

namespace trovalen::game_packs {

void LiveProbe::on_live_status(const ZezaStatus& status) {
  const bool live = std::holds_alternative<ZezaConnecting>(status) || std::holds_alternative<ZezaConnected>(status) ||
                    std::holds_alternative<ZezaReconnecting>(status);
  live_.store(live, std::memory_order_release);
}

}  // namespace trovalen::game_packs
