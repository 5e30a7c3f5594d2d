#include "live_records/dispatch_job.h"

namespace trovalen {

boost::json::object dispatch_report_json(const DispatchReport& report) {
  boost::json::object out;
  out.emplace("ok", report.ok);
  out.emplace("id", report.dispatch_id);
  out.emplace("status", dispatch_status_text(report.status));
  out.emplace("message", report.message);
  if (report.game) out.emplace("game", *report.game);
  if (report.action) out.emplace("action", *report.action);
  return out;
}

}  // namespace trovalen
