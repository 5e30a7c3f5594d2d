// Game actions on their way to a game: the job that the rules (or a linked scene) hand to the
// action orchestrator, and the report that comes back for it. Plain records shared by the live
// task, the orchestrator and the interface events.
#pragma once

#include "live_records/rule_match.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {

// How a dispatched action ended (or where it stands).
enum class DispatchStatus { Applied, Queued, Rejected, Unsupported, NotReady };

// "applied", "queued", "rejected", "unsupported", "not_ready".
[[nodiscard]] constexpr std::string_view dispatch_status_text(DispatchStatus status) noexcept {
  switch (status) {
    case DispatchStatus::Applied: return "applied";
    case DispatchStatus::Queued: return "queued";
    case DispatchStatus::Rejected: return "rejected";
    case DispatchStatus::Unsupported: return "unsupported";
    case DispatchStatus::NotReady: break;
  }
  return "not_ready";
}

// Jobs that do not come from the live carry one of these words as their source: a test of an
// action, or a manual run. They are not tied to the live: stopping the live's dispatches leaves
// them running.
inline constexpr std::string_view kJobSourceTest = "test";
inline constexpr std::string_view kJobSourceManual = "manual";

// One action on its way to a game: a match of the rules (its first three fields), the dispatch
// id the outcome will carry, and when it was made.
struct DispatchJob {
  MatchContext context;
  ActionRef action;
  std::uint32_t count = 1;  // how many times the action is wanted; at least 1
  std::string dispatch_id;
  std::uint64_t created_at = 0;  // Unix seconds: the live event's time, or the request's

  friend bool operator==(const DispatchJob&, const DispatchJob&) = default;
};

// The outcome of one dispatched action (or its refusal before it reached a game).
struct DispatchReport {
  bool ok = false;
  std::string dispatch_id;
  DispatchStatus status = DispatchStatus::Rejected;
  std::string message;
  std::optional<std::string> game;
  std::optional<std::string> action;

  friend bool operator==(const DispatchReport&, const DispatchReport&) = default;
};

// The JSON form of a report: "ok", "id", "status", "message", then "game" and "action" when
// present (the dispatch_result event; without game and action, a test command's reply).
[[nodiscard]] boost::json::object dispatch_report_json(const DispatchReport& report);

}  // namespace trovalen
