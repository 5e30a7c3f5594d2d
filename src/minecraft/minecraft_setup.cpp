#include "minecraft/minecraft_setup.h"

#include "async/runtime.h"
#include "base/logging.h"
#include "base/ui_events.h"
#include "minecraft/link.h"
#include "minecraft/minecraft_commands.h"
#include "minecraft/transport.h"
#include "orchestrator/dispatch.h"
#include "orchestrator/dispatch_records.h"
#include "orchestrator/game_router.h"
#include "startup/startup_context.h"

#include <boost/json/object.hpp>

namespace trovalen::minecraft {
namespace {

constexpr auto minecraft_setup_log = logging::logger<"trovalen_app::minecraft">;

boost::asio::awaitable<boost::json::value> run_test_action(std::shared_ptr<orchestrator::GameRouter> router,
                                                           std::string action_id) {
  auto outcome = co_await orchestrator::dispatch_now(std::move(router), std::string(kMinecraftGameId),
                                                     std::move(action_id), boost::json::object(), "test", 0);
  co_return orchestrator::outcome_json(outcome);
}

}  // namespace

std::shared_ptr<MinecraftLink> setup_minecraft(StartupContext& ctx, std::shared_ptr<orchestrator::GameRouter> router,
                                               std::shared_ptr<catalog::CatalogStore> catalog) {
  auto transport = std::make_shared<MinecraftTransport>(ctx.token);
  if (router) {
    transport->set_emitter(
        std::make_shared<const bridges::SequenceResultEmitter>(ctx.ui, router->last_dispatches_handle()));
  }
  MinecraftLink::Options options;
  options.refresh_game = [transport, catalog](const MinecraftLink& link) {
    refresh_minecraft_game(link, *transport, catalog.get());
  };
  options.secrets = ctx.secrets;
  boost::asio::any_io_executor blocking;
  if (ctx.runtime) blocking = ctx.runtime->blocking_pool();
  options.client_factory = [blocking](const MinecraftConfig& config) -> ClientOrError {
    return build_minecraft_client(config, blocking);
  };
  if (UiEvents* ui = ctx.ui) {
    options.notifier = [ui](json::Json payload) { emit_or_log(*ui, "minecraft_changed", std::move(payload)); };
  }
  auto loaded = load_minecraft_link(ctx.data_folder, std::move(options));
  for (auto& warning : loaded.warnings) ctx.warn(std::move(warning));
  loaded.link->refresh_game();
  // Without its route the link and its commands still work, but no action reaches Minecraft.
  if (router && !router->register_game_transport(std::string(kMinecraftGameId), transport, false)) {
    minecraft_setup_log().error("le jeu « minecraft » n'a pas pu être enregistré dans le routeur");
  }

  TestActionFn test_action = [router](std::string action_id) { return run_test_action(router, std::move(action_id)); };
  register_minecraft_commands(ctx.commands, MinecraftCommandDeps{loaded.link, std::move(test_action)});
  return loaded.link;
}

}  // namespace trovalen::minecraft
