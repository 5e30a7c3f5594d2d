// The live task: the one long-lived task that owns the connection to the streamer's live. It
// takes requests from the control channel (connect, disconnect, reload the rules, run a batch
// of game actions, play a simulated live), runs one session at a time through the event hub,
// and after each session decides whether to report an error, reconnect quietly, back off, or
// wait for the streamer to go live. It is the only writer of the connection status (apart from
// `connected`, which the hub reports when the platform confirms the connection).
//
// The hub runs inside the task (it is not a task of its own): it starts the session's source,
// takes each live event out of the session's buffer through the duplicate filter, the loss
// report, the live-continuity bookkeeping, the rules, the dispatch limit and the rule sounds,
// hands it to the application event sink, and submits the matched game actions.
#pragma once

#include "base/clock.h"
#include "live_records/zeza_control.h"
#include "tiktok/castwell_adapter.h"
#include "zeza/app_event_sink.h"
#include "zeza/hub_filters.h"
#include "zeza/live_links.h"
#include "zeza/rules_state.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace trovalen::zeza {

// The durations of the live task; the shipped program keeps the defaults.
struct ZezaTimings {
  std::chrono::milliseconds initial_backoff{1'000};
  std::chrono::milliseconds max_backoff{300'000};
  // The shortest wait while the streamer is not live.
  std::chrono::milliseconds offline_wait{10'000};
  // A confirmed session that lasted this long is healthy even without further events.
  std::chrono::milliseconds healthy_after{60'000};
  // A connection within this long of the last event of the live continues that live.
  std::chrono::milliseconds continuity_window{600'000};
  // At most one loss report to the streamer per this long.
  std::chrono::milliseconds loss_report_spacing{10'000};
  // The longest wait the task accepts (a source may suggest any delay).
  std::chrono::milliseconds longest_wait{24 * 3'600'000};
};

// The source name of a simulated live.
inline constexpr std::string_view kSimulationSourceName = "sim";

// The session buffer between the source and the hub.
inline constexpr std::size_t kSessionBufferCapacity = 256;

// Builds a fresh source for one connection attempt, from the current settings.
using SourceFactory = std::function<std::shared_ptr<tiktok::ZezaSource>()>;
// Builds the simulated source of a simulation request.
using SimulationFactory = std::function<std::shared_ptr<tiktok::ZezaSource>(const ZezaSimulation&)>;

// What the live task is given at spawn time and owns.
struct ZezaDeps {
  // Plays the sound of a rule that fired; may be empty.
  std::function<void(const RuleSound&)> queue_rule_sound;
  // The rules engine; none: no rule fires.
  std::shared_ptr<ZezaRulesEngine> rules;
  std::shared_ptr<const Clock> clock;
  SourceFactory source_factory;
  // Empty: the adapter's simulated source with its usual timings.
  SimulationFactory simulation_factory;
  std::shared_ptr<AppEventSink> sink;
  // Empty: every job is refused as "worker indisponible".
  OrchestratorFactory orchestrator;
  ZezaTimings timings;
};

// Whether a new connection continues the live already seen or starts a new one.
struct ZezaContinuity {
  std::optional<std::chrono::steady_clock::time_point> last_seen_at;   // last event of a connected session
  std::optional<std::chrono::steady_clock::time_point> waiting_since;  // first `waiting` of a series
  bool zeza_seen = false;  // a live of the current target was seen connected
};

// True when a connection at `now` continues the live: one was seen, and either the task did not
// wait for the streamer since, or the last event lies less than `window` before now.
bool continues_zeza(const ZezaContinuity& continuity, std::chrono::steady_clock::time_point now,
                    std::chrono::milliseconds window);

// How a session ended.
struct SessionEnded {
  std::optional<std::string> error;
  std::optional<net::NetworkFailure> failure;  // the platform could not be reached at all
  std::optional<std::chrono::milliseconds> retry_after;
  bool healthy = false;
  bool offline = false;
  bool connected = false;
  friend bool operator==(const SessionEnded&, const SessionEnded&) = default;
};
struct ConnectRequested {
  std::string username;
  friend bool operator==(const ConnectRequested&, const ConnectRequested&) = default;
};
struct DisconnectRequested {
  friend bool operator==(const DisconnectRequested&, const DisconnectRequested&) = default;
};
struct Shutdown {
  friend bool operator==(const Shutdown&, const Shutdown&) = default;
};
using SessionOutcome = std::variant<SessionEnded, ConnectRequested, DisconnectRequested, Shutdown>;

// What the live task keeps across sessions and lends to the hub.
struct ZezaLiveState {
  explicit ZezaLiveState(const ZezaDeps& deps);

  RulesZezaState rules_state;
  EventDeduplicator deduplicator;
  DispatchRateLimiter rate_limiter;
  DispatchReporter reporter;  // to the sink's emit_dispatch_result
  std::shared_ptr<ZezaOrchestrator> orchestrator;
  ZezaContinuity continuity;
};

// Runs one session on `source` under `source_name` (the account, or "sim" for a simulation) and
// tells how it ended.
boost::asio::awaitable<SessionOutcome> zeza_event_hub(std::shared_ptr<tiktok::ZezaSource> source,
                                                      std::string source_name, const ZezaDeps& deps,
                                                      ZezaLiveState& live, const ZezaControlChannel& control);

// Each job to the sink's emit_overlay_event, then to the orchestrator, in order.
void run_dispatch_batch(AppEventSink& sink, ZezaOrchestrator& orchestrator, std::vector<DispatchJob> jobs);

// The task body: runs until the control channel is closed; then closes it for good and drops
// whatever requests were still waiting in it.
boost::asio::awaitable<void> zeza_task(ZezaDeps deps, ZezaControlChannel control);

// The adapter's simulated-source request for a simulation.
tiktok::SimulationRequest simulation_request(const ZezaSimulation& simulation);

// The failure of a request sent while the live task is gone.
inline constexpr std::string_view kZezaNotStartedText = "Le live n'est pas démarré";

// Puts a request on the control channel, waiting for room; fails with "Le live n'est pas
// démarré" when the live task no longer receives.
boost::asio::awaitable<std::expected<void, std::string>> send_zeza_command(ZezaControlChannel control,
                                                                           ZezaControl request);

}  // namespace trovalen::zeza
