// The records that carry one game action from the rules to a game's bridge and its outcome back
// to the interface, and the table of the last outcome per game that the mods page shows.
#pragma once

#include "live_records/dispatch_job.h"
#include "live_records/rule_match.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {
class Clock;
}

namespace trovalen::orchestrator {

// One action on its way to a game: the live task's job record (src/dispatch_job.h).
using trovalen::DispatchJob;

// What a bridge's dispatch receives for one job; the call names no game, as every route serves
// exactly one.
struct BridgeCall {
  MatchContext event_context;
  std::string dispatch_id;
  std::string action_id;
  std::string run_id;  // the router's, the same for every call of this run of the application
  boost::json::value params;
  std::uint64_t created_at = 0;  // Unix seconds
  std::uint64_t generation = 0;  // the live generation the job was queued under; 0 for a test
  std::uint32_t count = 1;       // at least 1
  // Set by both roads of the orchestrator; a bridge that derives a new call from this one
  // carries it over.
  bool from_orchestrator = true;

  friend bool operator==(const BridgeCall&, const BridgeCall&) = default;
};

// A bridge's answer to one dispatch.
struct DispatchOutcome {
  std::string dispatch_id;  // empty only in the early refusals of a custom game's test
  std::string message;      // a French sentence for the user
  bool ok = false;          // the game took the action
  DispatchStatus status = DispatchStatus::Rejected;

  friend bool operator==(const DispatchOutcome&, const DispatchOutcome&) = default;
};

// "Applied", "Queued", "Rejected", "Unsupported", "NotReady": the status as log lines write it.
[[nodiscard]] std::string_view dispatch_status_log_name(DispatchStatus status) noexcept;

// The reply of the test commands: {"ok", "id", "status", "message"} in this order.
[[nodiscard]] boost::json::value outcome_json(const DispatchOutcome& outcome);

// The report the interface receives: the outcome with its game and action.
[[nodiscard]] DispatchReport build_dispatch_report(const DispatchOutcome& outcome, std::string game,
                                                   std::string action);

// The last outcome of one game; its ok flag and dispatch id are not kept.
struct LastDispatch {
  DispatchStatus status = DispatchStatus::Rejected;
  std::string message;
  std::uint64_t at = 0;  // Unix seconds of the recording

  friend bool operator==(const LastDispatch&, const LastDispatch&) = default;
};

// {"status", "message", "at"}, or null for a game that has no entry: how the mods list shows it.
[[nodiscard]] boost::json::value last_dispatch_json(const std::optional<LastDispatch>& entry);

// The last outcome per game id (ids compared byte for byte), in memory only, shared by the
// router, the workers, the commands and the mods listing. Entries are replaced, never removed.
// Thread-safe; the mutex is held for one insertion or one read.
class LastDispatches {
 public:
  // Recording times come from `clock` (the system's when none).
  explicit LastDispatches(std::shared_ptr<const Clock> clock = nullptr);

  [[nodiscard]] std::optional<LastDispatch> find(const std::string& game) const;
  [[nodiscard]] std::map<std::string, LastDispatch> snapshot() const;

 private:
  std::shared_ptr<const Clock> clock_;
  mutable std::mutex mutex_;
  std::map<std::string, LastDispatch> entries_;

  friend void record_last_dispatch(LastDispatches& table, const std::string& game, const DispatchOutcome& outcome);
};

// Keeps the outcome's status and message with the current time under `game`, replacing the
// game's entry; cannot fail.
void record_last_dispatch(LastDispatches& table, const std::string& game, const DispatchOutcome& outcome);

// A new version-4 UUID, lower case with hyphens (36 characters): the dispatch id of a job that
// has no platform message id, and the router's run id.
[[nodiscard]] std::string new_dispatch_id();

// Jobs of a test or of a manual run (an overlay's test run) are not tied to the live: a live stop
// leaves them queued.
[[nodiscard]] bool tied_to_live(const DispatchJob& job) noexcept;

}  // namespace trovalen::orchestrator
