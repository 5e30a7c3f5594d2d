#include "zeza/application_sink.h"

#include "base/text.h"

#include <boost/json/object.hpp>

namespace trovalen::zeza {
namespace {

constexpr std::size_t kLabelMaxChars = 60;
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
  if (job.action.game == kOverlayGame) return;
  const std::shared_ptr<OverlaySide>& side = parts_.overlays;
  if (!side || !side->feed) return;
  std::optional<ActionLabels> labels;
  if (side->labels) labels = side->labels(job.action.game, job.action.action_id);
  if (!labels) labels = ActionLabels{job.action.action_id, job.action.game};
  const std::uint64_t now = side->clock ? side->clock->now_ms() : parts_.clock->now_ms();

  ActionFeedEntry entry;
  entry.dispatch_id = job.dispatch_id;
  entry.action_label = sanitize_text(labels->action, kLabelMaxChars);
  entry.game_label = sanitize_text(labels->game, kLabelMaxChars);
  entry.viewer_nick = job.context.nick;
  entry.viewer_avatar = job.context.avatar;
  entry.time_ms = now;
  side->feed->record(std::move(entry));
  if (side->has_action_feed_overlay && side->has_action_feed_overlay() && side->notify_change) side->notify_change();
}

void ApplicationEventSink::emit_dispatch_result(const DispatchReport& report) {
  const std::shared_ptr<OverlaySide>& side = parts_.overlays;
  if (side && side->feed && side->feed->settle(report)) {
    if (side->has_action_feed_overlay && side->has_action_feed_overlay() && side->notify_change) side->notify_change();
  }
  emit("dispatch_result", dispatch_report_json(report));
}

void ApplicationEventSink::on_zeza_status(const ZezaStatus& status) {
  // The features first (the viewers' visits, the live indicator, the history's connected time),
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
