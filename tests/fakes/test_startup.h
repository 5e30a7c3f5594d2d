// A hand-built start-up context for the tests of a feature's setup: its own command table and exit
// entries, empty live consumers and warnings, the system clock, offline. A test sets the other
// fields (clock, token, folders) on `ctx` before calling the setup.
#pragma once

#include "base/clock.h"
#include "commands/command_table.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

#include <filesystem>
#include <memory>
#include <utility>

namespace trovalen::testing {

struct TestStartup {
  commands::CommandTable table;
  ExitEntries exit;
  StartupContext ctx;

  explicit TestStartup(std::filesystem::path data_folder, async::Runtime* runtime = nullptr, UiEvents* ui = nullptr,
                       std::shared_ptr<platform::SecretStore> secrets = nullptr)
      : ctx{std::move(data_folder),
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::move(secrets),
            std::make_shared<SystemClock>(),
            nullptr,
            runtime,
            ui,
            async::CancellationToken(),
            false,
            table,
            exit,
            std::make_shared<LiveConsumers>(),
            std::make_shared<StartupWarnings>()} {}

  // `ctx` refers to the table and the exit entries held here.
  TestStartup(const TestStartup&) = delete;
  TestStartup& operator=(const TestStartup&) = delete;
};

}  // namespace trovalen::testing
