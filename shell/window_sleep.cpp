#include "shell/window_sleep.h"

#include "base/logging.h"

namespace trovalen::shell {

std::optional<bool> MainWindowDrawing::update(bool can_be_seen) {
  State next = can_be_seen ? shown : hidden;
  if (state_.exchange(next) == next) return std::nullopt;
  auto& log = logging::logger<"trovalen_app::window_sleep">();
  log.info("fenêtre principale : {}", can_be_seen ? "affichée" : "cachée, plus dessinée");
  return can_be_seen;
}

bool main_window_can_be_seen(const MainWindowLook& look) {
  return look.visible && !look.minimized && look.width > 0 && look.height > 0;
}

}  // namespace trovalen::shell
