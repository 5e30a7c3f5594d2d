// The one interface through which the live task and its event hub report to the rest of the
// application: live events, actions about to be dispatched and their results, connection
// statuses, warnings for the streamer, and the start of a new live. Safe to call from any thread;
// no operation reports a failure to its caller.
#pragma once

#include "live_records/dispatch_job.h"
#include "live_records/zeza_event.h"
#include "live_records/zeza_status.h"

#include <string>
#include <string_view>

namespace trovalen::zeza {

class AppEventSink {
 public:
  virtual ~AppEventSink() = default;
  // Fans one live event out to every feature and to the interface.
  virtual void on_zeza_event(const ZezaEvent& event) = 0;
  // Records an action about to be dispatched in the overlays' action feed.
  virtual void emit_overlay_event(const DispatchJob& job) = 0;
  // Settles the feed entry of a dispatch and tells the interface (`dispatch_result`).
  virtual void emit_dispatch_result(const DispatchReport& report) = 0;
  // Records a new connection status everywhere and tells the interface (`zeza_status`).
  virtual void on_zeza_status(const ZezaStatus& status) = 0;
  // Tells the interface (`zeza_warning`).
  virtual void emit_zeza_warning(std::string_view message) = 0;
  // A new live begins for `username`: the live data of the stores carries over or starts anew.
  virtual void on_new_zeza_session(const std::string& username) = 0;
};

}  // namespace trovalen::zeza
