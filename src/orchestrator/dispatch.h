// Carrying one job to its game's bridge: the routine that both roads of an action use (the
// game's worker and the immediate path of the test commands), and the immediate path itself.
#pragma once

#include "orchestrator/dispatch_records.h"

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace trovalen::orchestrator {

class GameRouter;

// The message of a job whose game has no route; the game id follows it.
inline constexpr std::string_view kNoRouteText = "Jeu introuvable ou non configuré : ";

// Finds the job's route (static first, then dynamic), asks for readiness, calls the bridge's
// dispatch and gives back its outcome unchanged; a missing route or a readiness refusal gives a
// not-ready outcome without calling the bridge. Every outcome is recorded as the game's last
// dispatch before it is returned. What a bridge or a readiness test throws goes through
// unrecorded. `router` and `job` must outlive the returned operation.
boost::asio::awaitable<DispatchOutcome> run_dispatch(std::shared_ptr<GameRouter> router, const DispatchJob& job,
                                                     std::string dispatch_id, std::uint64_t created_at,
                                                     std::uint64_t generation);

// The immediate path: a new job for one action (a new dispatch id, the current time, a context
// holding only `source`, a count of 0 taken as 1) run at once through run_dispatch, outside the
// game's queue and worker, with generation 0. Emits no report: the caller gets the outcome.
boost::asio::awaitable<DispatchOutcome> dispatch_now(std::shared_ptr<GameRouter> router, std::string game,
                                                     std::string action, boost::json::value params, std::string source,
                                                     std::uint32_t count);

}  // namespace trovalen::orchestrator
