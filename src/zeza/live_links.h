// What the live task needs of the rules engine and of the game-action orchestrator, as two small
// interfaces. The live task runs without them when they are not installed: no rule then fires,
// and a job that reaches no orchestrator is reported as refused.
#pragma once

#include "live_records/dispatch_job.h"
#include "live_records/rule_match.h"
#include "live_records/zeza_event.h"
#include "zeza/rules_state.h"

#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::zeza {

// A sound of the sound library played by a rule that fired.
struct RuleSound {
  std::string file;
  std::uint64_t start_ms = 0;
  std::optional<std::uint64_t> end_ms;
  double volume = 1.0;
  friend bool operator==(const RuleSound&, const RuleSound&) = default;
};

// The sound of a rule that fired, with the positions [first_action, end_action) of that rule's
// matches in the verdict.
struct FiredRuleSound {
  RuleSound sound;
  std::size_t first_action = 0;
  std::size_t end_action = 0;
  friend bool operator==(const FiredRuleSound&, const FiredRuleSound&) = default;
};

// What the rules made of one event.
struct RulesVerdict {
  std::vector<RuleMatch> matches;
  std::vector<FiredRuleSound> sounds;
};

// The rules engine, as the live task uses it. Called from the live task only.
class ZezaRulesEngine {
 public:
  virtual ~ZezaRulesEngine() = default;
  // Loads the rules of the active scene (none when no scene is active or it no longer exists).
  virtual void reload_rules() = 0;
  // The actions of the enabled rules that the event triggers, in order, and the sounds of the
  // rules that fired. `combo_key` tells the messages of one gift combo apart.
  virtual RulesVerdict evaluate_rules(RulesZezaState& state, const ZezaEvent& event, std::uint64_t combo_key) = 0;
};

// Receives every report of the orchestrator and of the live task's own refusals.
using DispatchReporter = std::function<void(const DispatchReport&)>;

// The game-action orchestrator's handle for the live task.
class ZezaOrchestrator {
 public:
  virtual ~ZezaOrchestrator() = default;
  // Queues the job for its game's worker; its outcome (an immediate refusal included) comes
  // back later through the reporter the handle was built with.
  virtual void submit_dispatch(DispatchJob job) = 0;
  // The jobs tied to the live that are still queued or running end as cancelled; jobs of a test
  // or of a manual run keep going.
  virtual void stop_zeza_dispatches() = 0;
  // Keeps `report` as the game's last dispatch.
  virtual void record_last_dispatch(const std::string& game, const DispatchReport& report) = 0;
};

// Builds the orchestrator handle of the live task around its reporter.
using OrchestratorFactory = std::function<std::shared_ptr<ZezaOrchestrator>(DispatchReporter reporter)>;

// The text of a job that no game worker can take.
inline constexpr std::string_view kWorkerUnavailableText = "worker indisponible";

// The handle used while no orchestrator is installed: every job is reported as refused with
// "worker indisponible".
std::shared_ptr<ZezaOrchestrator> unavailable_orchestrator(DispatchReporter reporter);

}  // namespace trovalen::zeza
