// The live wiring of the state builder: the application event sink and the live task on the
// control channel. The task ends when the control channel closes, which the shared cancellation
// token does at exit.
#pragma once

#include "async/cancellation_token.h"
#include "base/clock.h"
#include "tiktok/castwell_adapter.h"
#include "base/ui_events.h"
#include "zeza/application_sink.h"
#include "zeza/zeza_task.h"
#include "zeza_control.h"
#include "zeza_status.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace trovalen {
class SettingsStore;
namespace async {
class Runtime;
}
namespace gifts {
class GiftCatalogue;
}
}  // namespace trovalen

namespace trovalen::zeza {

struct ZezaStartup {
  async::Runtime* runtime = nullptr;
  UiEvents* ui = nullptr;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<SettingsStore> settings;
  std::shared_ptr<gifts::GiftCatalogue> gifts;
  std::shared_ptr<ZezaStatusSlot> status;
  ZezaControlChannel control{kZezaControlCapacity};
  async::CancellationToken token;  // closes the control channel when cancelled
  tiktok::AdapterSettings adapter;
  ZezaTimings timings;
};

struct ZezaStarted {
  std::shared_ptr<ApplicationEventSink> sink;
  // Completes once the live task has ended.
  std::function<boost::asio::awaitable<void>()> task_ended;
};

// Builds the sink with the features that exist so far, and spawns the live task with it.
ZezaStarted start_zeza(const ZezaStartup& startup);

}  // namespace trovalen::zeza
