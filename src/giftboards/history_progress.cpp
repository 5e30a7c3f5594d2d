#include "giftboards/history_progress.h"

#include "base/json_mapping.h"
#include "base/ui_events.h"

#include <boost/describe/class.hpp>
#include <boost/json.hpp>

namespace trovalen::giftboards {

// The event's payload: the step, then how far it is.
BOOST_DESCRIBE_STRUCT(HistoryProgress, (), (step, done, total))

void report_history_progress(UiEvents& ui, const HistoryProgress& progress) {
  emit_or_log(ui, "gift_boards_history_progress", json::to_json(progress), "trovalen_app::giftboards");
}

}  // namespace trovalen::giftboards
