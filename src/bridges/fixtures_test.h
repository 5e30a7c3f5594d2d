// Helpers of the bridges' tests: catalogues from JSON text, calls, a recorder of the results
// emitted, and waiting for a condition.
#pragma once

#include "base/ui_events.h"
#include "bridges/command_sequence.h"
#include "catalog/reading.h"
#include "fakes/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace trovalen::bridges::test {

inline catalog::GameCatalog catalog_from(const std::string& text) {
  auto parsed = catalog::parse_game_catalog_text(text);
  if (!parsed) ADD_FAILURE() << parsed.error();
  return parsed.value_or(catalog::GameCatalog{});
}

inline BridgeCall call(std::string action, std::uint32_t count = 1, std::string source = "gift",
                       std::uint64_t generation = 0) {
  BridgeCall c;
  c.action_id = std::move(action);
  c.count = count;
  c.event_context.source = std::move(source);
  c.generation = generation;
  c.dispatch_id = "d-1";
  c.params = boost::json::object();
  return c;
}

using trovalen::testing::wait_until;

// The `sequence_result` events, with the last-outcome table they were recorded in.
struct Results {
  RecordingUiEvents ui;
  std::shared_ptr<orchestrator::LastDispatches> last = std::make_shared<orchestrator::LastDispatches>();
  EmitterHandle emitter = std::make_shared<SequenceResultEmitter>(&ui, last);

  std::vector<boost::json::value> events() const {
    std::vector<boost::json::value> out;
    for (auto& e : ui.named("sequence_result")) out.push_back(e.payload);
    return out;
  }
  // The result object of the n-th event, waiting for it.
  boost::json::object result(std::size_t n = 0) const {
    if (!wait_until([&] { return events().size() > n; })) {
      ADD_FAILURE() << "no sequence_result";
      return {};
    }
    return events()[n].at("result").as_object();
  }
};

}  // namespace trovalen::bridges::test
