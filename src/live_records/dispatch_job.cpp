#include "live_records/dispatch_job.h"

#include "base/json_mapping.h"

#include <boost/describe/class.hpp>

namespace trovalen {
namespace {

struct ReportForm {
  bool ok = false;
  std::string id;
  std::string status;
  std::string message;
  std::optional<std::string> game;
  std::optional<std::string> action;
};
BOOST_DESCRIBE_STRUCT(ReportForm, (), (ok, id, status, message, game, action))

constexpr std::string_view kWhenPresent[] = {"game", "action"};
json::RecordForm json_record_form(json::MapTag, const ReportForm*) {
  return {.required = {}, .omitted_when_empty = kWhenPresent};
}

}  // namespace

boost::json::object dispatch_report_json(const DispatchReport& report) {
  json::Json out = json::to_json(ReportForm{.ok = report.ok,
                                            .id = report.dispatch_id,
                                            .status = std::string(dispatch_status_text(report.status)),
                                            .message = report.message,
                                            .game = report.game,
                                            .action = report.action});
  return std::move(out.as_object());
}

}  // namespace trovalen
