#include "shell/shell_ui_events.h"

#include "base/json.h"
#include "shell/bridge_requests.h"
#include "shell/ui_dispatcher.h"

#include <fmt/format.h>

namespace trovalen::shell {

ShellUiEvents::ShellUiEvents(std::shared_ptr<UiDispatcher> ui, Broadcast broadcast)
    : ui_(std::move(ui)), broadcast_(std::make_shared<const Broadcast>(std::move(broadcast))) {}

std::expected<void, std::string> ShellUiEvents::emit(std::string_view name, boost::json::value payload) {
  return emit_json_text(name, json::to_compact(payload));
}

std::expected<void, std::string> ShellUiEvents::emit_json_text(std::string_view name, std::string text) {
  if (!valid_event_name(name)) return std::unexpected(fmt::format("nom d'événement refusé : « {} »", name));
  return ui_->post(
      [broadcast = broadcast_, name = std::string(name), text = std::move(text)] { (*broadcast)(name, text); });
}

}  // namespace trovalen::shell
