#include "voice_packs/live_watch.h"

#include <variant>

namespace trovalen::voice_packs {

void ZezaWatch::on_live_status(const ZezaStatus& status) {
  live_.store(std::holds_alternative<ZezaConnecting>(status) || std::holds_alternative<ZezaConnected>(status) ||
              std::holds_alternative<ZezaReconnecting>(status));
}

}  // namespace trovalen::voice_packs
