#include "base/ui_events.h"

#include "base/logging.h"

namespace trovalen {

void emit_or_log(UiEvents& ui, std::string_view name, boost::json::value payload) {
  if (auto r = ui.emit(name, std::move(payload)); !r) {
    static auto& log = logging::target("trovalen_app");
    log.warn("emit {}: {}", name, r.error());
  }
}

}  // namespace trovalen
