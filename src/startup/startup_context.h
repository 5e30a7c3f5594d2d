// What every feature's setup receives at start-up: the folders and shared services, and the
// places where a feature registers its commands, its exit entries, its live consumers and its
// start-up warnings, and the routes it serves on the overlay server. A feature's setup takes the
// handles of the features built before it as arguments and returns its own handle, which the
// state builder hands on or keeps (`keep`).
#pragma once

#include "async/cancellation_token.h"
#include "base/locked.h"
#include "startup/early_loads.h"
#include "startup/startup_owners.h"
#include "startup/test_overrides.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovalen {
class Clock;
class DayClock;
class ExitEntries;
class LiveConsumers;
class StartupWarningsKeeper;
class UiEvents;
namespace async {
class Runtime;
}
namespace commands {
class CommandTable;
}
namespace platform {
class SecretStore;
}
namespace overlay {
class RouteRegistry;
}

// Texts for the user collected while the stores load; taken whole by `get_startup_warnings`.
using StartupWarnings = Locked<std::vector<std::string>>;

// Steps a feature leaves for the end of the start-up (see StartupContext::after_setup).
using AfterSetupSteps = std::vector<std::function<void()>>;

struct StartupContext {
  std::filesystem::path data_folder;                        // exists
  std::optional<std::filesystem::path> app_local_data_dir;  // the application's local folder
  std::optional<std::filesystem::path> local_data_dir;      // the user's local application-data folder
  std::optional<std::filesystem::path> documents_dir;       // the user's documents folder
  std::shared_ptr<platform::SecretStore> secrets;           // may be null
  std::shared_ptr<Clock> clock;
  std::shared_ptr<DayClock> day_clock;
  async::Runtime* runtime = nullptr;  // null: no task is started
  UiEvents* ui = nullptr;             // null: events go nowhere
  async::CancellationToken token;     // the shared token; each task takes its own handle
  // Whether features reach outside services and run their background tasks (a hand-built
  // start-up keeps them offline).
  bool network = false;

  commands::CommandTable& commands;
  ExitEntries& exit;
  std::shared_ptr<LiveConsumers> live;
  std::shared_ptr<StartupWarnings> warnings;
  // Hands the warnings to the interface and keeps those not seen across a stop; null in a
  // hand-built context (the warnings are then given once, kept nowhere).
  std::shared_ptr<StartupWarningsKeeper> warnings_keeper = nullptr;
  // Where features register their overlay pages and streams; the overlay server reads it once
  // every feature is set up. Null in a hand-built context whose setups serve no route.
  std::shared_ptr<overlay::RouteRegistry> overlay_routes = nullptr;
  // The handles nothing else holds, released in the reverse order of the start-up.
  std::shared_ptr<StartupOwners> owners = std::make_shared<StartupOwners>();
  // The steps left for the end of the start-up, in the order they were left.
  std::shared_ptr<AfterSetupSteps> after_setup_steps = std::make_shared<AfterSetupSteps>();
  // What tests put in place of the features' outside services; each feature reads its own by its
  // service's name. Empty in the shipped program.
  TestOverrides test_overrides{};
  // The stores' loads started ahead of their setups (see early_loads.h).
  std::shared_ptr<EarlyLoads> early_loads = std::make_shared<EarlyLoads>();
  // Whether the data folder held a store file when the start began, before any setup wrote one: a
  // folder an earlier start used, or one copied back by hand; false for a new folder.
  bool data_folder_held_stores = false;

  // Keeps a setup's handle alive as long as the application.
  template <class T>
  void keep(std::shared_ptr<T> handle) const {
    owners->keep(std::move(handle));
  }

  // Leaves `step` for once every feature is set up and before the live starts: for a check that
  // must see what features set up later registered (the games a later feature adds). It may add
  // start-up warnings.
  void after_setup(std::function<void()> step) const { after_setup_steps->push_back(std::move(step)); }

  // Runs the steps left so far, in order, once each (the state builder calls it).
  void run_after_setup_steps() const {
    for (auto& step : std::exchange(*after_setup_steps, {})) step();
  }

  // Adds a start-up warning (after those already there).
  void warn(std::string text) const {
    warnings->with([&](auto& list) { list.push_back(std::move(text)); });
  }
};

}  // namespace trovalen
