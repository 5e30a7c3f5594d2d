// The application event sink: the one object through which the live machinery reaches the rest
// of the application. Each live event goes to the features' live consumers in their fixed order
// (speech, the viewer bookkeeping with points and taps, the word board, the history, the
// statistics, the gift catalogue, the gift animations, the screens, the anonymous feed, the gift
// boards, the ZEZA Fest) and last to the interface (`zeza_event`). The game actions sent on a
// viewer's behalf and their outcomes go to the same consumers. Statuses, dispatch results and
// warnings reach the interface only through here. A simulated event (a test of the streamer's
// set-up) reaches the interface, the overlays, speech and the screens like a real one, but never
// the consumers that keep it out: the stored data of the live (points, taps, profiles, history,
// statistics, gift tallies, ZEZA Fest) and the gift catalogue.
#pragma once

#include "base/clock.h"
#include "base/ui_events.h"
#include "live_records/zeza_status.h"
#include "startup/live_consumers.h"
#include "zeza/app_event_sink.h"

#include <memory>
#include <string>

namespace trovalen::zeza {

// What the sink reaches. Everything but the interface, the status slot and the clock is
// optional.
struct SinkParts {
  UiEvents* ui = nullptr;  // must outlive the sink
  std::shared_ptr<ZezaStatusSlot> status_slot;
  std::shared_ptr<const Clock> clock;
  // The features' consumers, in their order; none: only the interface hears of the live.
  std::shared_ptr<LiveConsumers> live;
};

class ApplicationEventSink final : public AppEventSink {
 public:
  explicit ApplicationEventSink(SinkParts parts);

  void on_zeza_event(const ZezaEvent& event) override;
  void emit_overlay_event(const DispatchJob& job) override;
  void emit_dispatch_result(const DispatchReport& report) override;
  void on_zeza_status(const ZezaStatus& status) override;
  void emit_zeza_warning(std::string_view message) override;
  void on_new_zeza_session(const std::string& username) override;

 private:
  std::shared_ptr<const LiveConsumers::List> consumers() const;
  void emit(std::string_view name, boost::json::value payload) const;

  SinkParts parts_;
};

// The interface's event for a live event, when it has one: likes, follows, shares,
// subscriptions and finished gifts.
bool emits_zeza_event(const ZezaEvent& event);

}  // namespace trovalen::zeza
