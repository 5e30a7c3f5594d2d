#include "zeza/application_sink.h"

#include <boost/json/object.hpp>

namespace trovalen::zeza {
namespace {

constexpr std::string_view kOverlayGame = "overlay";
constexpr std::string_view kCommandsLog = "trovalen_app::commands";

}  // namespace

bool emits_zeza_event(const ZezaEvent& event) {
  if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) return gift->streak_finished;
  return event.kind.is<ZezaEventKind::Like>() || event.kind.is<ZezaEventKind::Follow>() ||
         event.kind.is<ZezaEventKind::Share>() || event.kind.is<ZezaEventKind::Subscribe>();
}

ApplicationEventSink::ApplicationEventSink(SinkParts parts) : parts_(std::move(parts)) {
  if (!parts_.live) parts_.live = std::make_shared<LiveConsumers>();
}

std::shared_ptr<const LiveConsumers::List> ApplicationEventSink::consumers() const { return parts_.live->list(); }

void ApplicationEventSink::emit(std::string_view name, boost::json::value payload) const {
  if (parts_.ui) emit_or_log(*parts_.ui, name, std::move(payload), kCommandsLog);
}

void ApplicationEventSink::on_zeza_event(const ZezaEvent& event) {
  const auto list = consumers();
  for (const LiveConsumers::Entry& entry : *list) {
    // What a simulated event must not reach: the live's stored data and the gift catalogue.
    if (event.simulated && !entry.takes_simulated) continue;
    entry.consumer->on_live_event(event);
  }
  if (emits_zeza_event(event)) emit("zeza_event", zeza_event_json(event));
}

void ApplicationEventSink::emit_overlay_event(const DispatchJob& job) {
  // The overlays' own actions (a launch, a game's control) are not game actions to show.
  if (job.action.game == kOverlayGame) return;
  const auto list = consumers();
  for (const LiveConsumers::Entry& entry : *list) entry.consumer->on_action_sent(job);
}

void ApplicationEventSink::emit_dispatch_result(const DispatchReport& report) {
  const auto list = consumers();
  for (const LiveConsumers::Entry& entry : *list) entry.consumer->on_action_result(report);
  emit("dispatch_result", dispatch_report_json(report));
}

void ApplicationEventSink::on_zeza_status(const ZezaStatus& status) {
  // The features first (the viewers' visits, the overlays' dock, the history's connected time),
  // then the shared status that the commands read, then the interface.
  const auto list = consumers();
  for (const LiveConsumers::Entry& entry : *list) entry.consumer->on_live_status(status);
  if (parts_.status_slot) parts_.status_slot->replace(status);
  emit("zeza_status", to_json(status));
}

void ApplicationEventSink::emit_zeza_warning(std::string_view message) {
  emit("zeza_warning", boost::json::object{{"message", message}});
}

void ApplicationEventSink::on_new_zeza_session(const std::string& username) {
  const auto list = consumers();
  for (const LiveConsumers::Entry& entry : *list) entry.consumer->on_new_live(username);
}

}  // namespace trovalen::zeza
