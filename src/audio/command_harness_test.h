// What the command tests of this folder share: a runtime, the recorded events, a command table
// and the context its commands run with, and a blocking call.
#pragma once

#include "async/runtime.h"
#include "base/ui_events.h"
#include "commands/command_table.h"

#include <boost/json/object.hpp>

#include <memory>
#include <string_view>

namespace trovalen::audio::testing {

struct CommandHarness {
  async::Runtime runtime;
  RecordingUiEvents ui;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();

  CommandHarness() {
    ctx->ui = &ui;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }
  ~CommandHarness() { runtime.stop_and_join(); }
  CommandHarness(const CommandHarness&) = delete;
  CommandHarness& operator=(const CommandHarness&) = delete;

  commands::CommandResult call(std::string_view name, commands::Json args = boost::json::object{}) {
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }
};

}  // namespace trovalen::audio::testing
