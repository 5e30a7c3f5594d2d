// The live wiring of the state builder: the application event sink and the live task on the
// control channel, the live commands and the start-up auto-connect. The task ends when the
// control channel closes, which the shared cancellation token does at exit.
#pragma once

#include "async/cancellation_token.h"
#include "auto_connect/auto_connect.h"
#include "base/clock.h"
#include "base/ui_events.h"
#include "live_records/zeza_control.h"
#include "live_records/zeza_status.h"
#include "tiktok/castwell_adapter.h"
#include "tiktok/level_ups.h"
#include "zeza/application_sink.h"
#include "zeza/zeza_task.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trovalen {
class SettingsStore;
struct StartupContext;
namespace async {
class Runtime;
}
}  // namespace trovalen

namespace trovalen::presets {
class SceneStore;
}
namespace trovalen::orchestrator {
class GameRouter;
}
namespace trovalen::gifts {
class GiftCatalogue;
}

namespace trovalen::zeza {

// What the live turns into game actions: the scenes whose active rules it evaluates, and the
// router of the games the matched actions go to. Either may be absent: then no rule fires, or
// every job is refused. The gift catalogue lets a rule for one id of a gift match its other ids.
struct LiveGames {
  std::shared_ptr<const presets::SceneStore> scenes;
  std::shared_ptr<orchestrator::GameRouter> router;
  std::shared_ptr<const gifts::GiftCatalogue> gifts;
};

struct ZezaStartup {
  async::Runtime* runtime = nullptr;
  UiEvents* ui = nullptr;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<SettingsStore> settings;
  std::shared_ptr<LiveConsumers> live;  // the features' consumers of the live (none: a list of its own)
  std::shared_ptr<ZezaStatusSlot> status;
  ZezaControlChannel control{kZezaControlCapacity};
  async::CancellationToken token;  // closes the control channel when cancelled
  tiktok::AdapterSettings adapter;
  ZezaTimings timings;
  LiveGames games;
  // Where the viewers' level-ups that the room announces go (none: they are dropped).
  std::weak_ptr<tiktok::LevelUpDockHost> level_up_dock;
};

struct ZezaStarted {
  std::shared_ptr<ApplicationEventSink> sink;
  // The live room of a user name while the live of that user is connected (for the gift list).
  std::function<std::optional<std::string>(const std::string& user_name)> room_id;
  // Completes once the live task has ended.
  std::function<boost::asio::awaitable<void>()> task_ended;
};

// Builds the sink over the registered consumers, and spawns the live task with it.
ZezaStarted start_zeza(const ZezaStartup& startup);

// The live's start-up: the sink and the live task (whose end the exit waits for), the live
// commands over `link`, then the start-up auto-connect attempt. Returns the room look-up of the
// connected live. `level_up_dock` is where the room's level-up announcements go; `adapter` (tests
// only) replaces where the live connects.
[[nodiscard]] std::function<std::optional<std::string>(const std::string& user_name)> setup_zeza(
    StartupContext& ctx, const AutoConnectLink& link, LiveGames games,
    std::weak_ptr<tiktok::LevelUpDockHost> level_up_dock = {}, const tiktok::AdapterSettings* adapter = nullptr);

}  // namespace trovalen::zeza
