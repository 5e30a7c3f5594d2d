#include "minecraft/minecraft_setup.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "minecraft/link.h"
#include "minecraft/minecraft_commands.h"
#include "orchestrator/dispatch.h"
#include "orchestrator/dispatch_records.h"
#include "startup/startup_context.h"

#include <boost/json/object.hpp>

namespace trovalen::minecraft {
namespace {

boost::asio::awaitable<boost::json::value> run_test_action(std::shared_ptr<orchestrator::GameRouter> router,
                                                           std::string action_id) {
  auto outcome = co_await orchestrator::dispatch_now(std::move(router), std::string(kMinecraftGameId),
                                                     std::move(action_id), boost::json::object(), "test", 0);
  co_return orchestrator::outcome_json(outcome);
}

}  // namespace

std::shared_ptr<MinecraftLink> setup_minecraft(StartupContext& ctx, std::shared_ptr<orchestrator::GameRouter> router) {
  MinecraftLink::Options options;
  options.secrets = ctx.secrets;
  boost::asio::any_io_executor blocking;
  if (ctx.runtime) blocking = ctx.runtime->blocking_pool();
  options.client_factory = [blocking](const MinecraftConfig& config) -> ClientOrError {
    if (!blocking) return std::unexpected(std::string("Minecraft non configuré"));
    return build_minecraft_client(config, blocking);
  };
  if (UiEvents* ui = ctx.ui) {
    options.notifier = [ui](json::Json payload) { emit_or_log(*ui, "minecraft_changed", std::move(payload)); };
  }
  auto loaded = load_minecraft_link(ctx.data_folder, std::move(options));
  for (auto& warning : loaded.warnings) ctx.warn(std::move(warning));

  TestActionFn test_action = [router](std::string action_id) { return run_test_action(router, std::move(action_id)); };
  register_minecraft_commands(ctx.commands, MinecraftCommandDeps{loaded.link, std::move(test_action)});
  return loaded.link;
}

}  // namespace trovalen::minecraft
