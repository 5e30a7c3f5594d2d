// Game actions on their way to a game: the job that the rules (or a linked scene) hand to the
// action orchestrator, and the report that comes back for it. Plain records shared by the live
// task, the orchestrator and the interface events.
#pragma once

#include <boost/json/value.hpp>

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

// Where a job comes from. Jobs of a test or of a manual run are not tied to the live: stopping
// the live's dispatches leaves them running.
inline constexpr std::string_view kJobSourceZeza = "zeza";
inline constexpr std::string_view kJobSourceTest = "test";
inline constexpr std::string_view kJobSourceManual = "manual";

// One action of one game, ready to be queued for that game's transport.
struct DispatchJob {
  std::string game;
  std::string action_id;
  boost::json::value params;
  std::string dispatch_id;
  std::string viewer_nick;
  std::optional<std::string> viewer_avatar;
  std::int64_t ts = 0;  // Unix seconds of the live event that triggered it
  std::string source = std::string(kJobSourceZeza);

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

}  // namespace trovalen
