#include "base/ui_events.h"

#include "base/logging.h"

namespace trovalen {

void emit_or_log(UiEvents& ui, std::string_view name, boost::json::value payload, std::string_view log_target) {
  if (auto r = ui.emit(name, std::move(payload)); !r) logging::target(log_target).warn("emit {}: {}", name, r.error());
}

}  // namespace trovalen
