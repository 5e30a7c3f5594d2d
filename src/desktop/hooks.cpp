#include "desktop/hooks.h"

#include "commands/shared_helpers.h"

#include <string>
#include <variant>

namespace trovalen::desktop {

std::function<void(std::string_view)> warning_sink(UiEvents& ui) {
  return [ui = &ui](std::string_view message) { commands::emit_zeza_warning(*ui, message); };
}

bool zeza_is_active(const ZezaStatus& status) {
  return std::holds_alternative<ZezaConnecting>(status) || std::holds_alternative<ZezaConnected>(status) ||
         std::holds_alternative<ZezaReconnecting>(status);
}

std::function<bool()> zeza_is_active_hook(std::shared_ptr<const ZezaStatusSlot> status) {
  return [status = std::move(status)] { return zeza_is_active(zeza_status_snapshot(*status)); };
}

}  // namespace trovalen::desktop
