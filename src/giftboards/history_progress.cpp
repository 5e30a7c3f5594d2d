#include "giftboards/history_progress.h"

#include "base/ui_events.h"

#include <boost/json.hpp>

namespace trovalen::giftboards {

void report_history_progress(UiEvents& ui, const HistoryProgress& progress) {
  boost::json::object payload;
  payload.emplace("step", progress.step);
  payload.emplace("done", progress.done);
  payload.emplace("total", progress.total);
  emit_or_log(ui, "gift_boards_history_progress", std::move(payload), "trovalen_app::giftboards");
}

}  // namespace trovalen::giftboards
