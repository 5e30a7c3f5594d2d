#include "base/ui_events.h"

#include "base/json.h"
#include "base/logging.h"

namespace trovalen {

std::expected<void, std::string> UiEvents::emit_json_text(std::string_view name, std::string payload) {
  auto value = json::parse_strict(payload);
  if (!value) return std::unexpected("charge utile illisible : " + value.error().to_string());
  return emit(name, std::move(*value));
}

void emit_or_log(UiEvents& ui, std::string_view name, boost::json::value payload, std::string_view log_target) {
  if (auto r = ui.emit(name, std::move(payload)); !r) logging::target(log_target).warn("emit {}: {}", name, r.error());
}

void emit_json_text_or_log(UiEvents& ui, std::string_view name, std::string payload, std::string_view log_target) {
  if (auto r = ui.emit_json_text(name, std::move(payload)); !r) {
    logging::target(log_target).warn("emit {}: {}", name, r.error());
  }
}

}  // namespace trovalen
