#include "bridges/bridges_setup.h"

#include "async/runtime.h"
#include "base/logging.h"
#include "bridges/key_input.h"
#include "bridges/webhook.h"
#include "startup/startup_context.h"

namespace trovalen::bridges {

constexpr auto bridges_setup_log = logging::logger<"trovalen_app::bridges::setup">;

void setup_bridges(StartupContext& ctx, const std::vector<catalog::GameCatalog>& catalogs,
                   orchestrator::GameRouterOptions& router, BridgeSetupOptions options) {
  if (!router.last_dispatches) router.last_dispatches = std::make_shared<orchestrator::LastDispatches>(ctx.clock);
  auto emitter = std::make_shared<const SequenceResultEmitter>(ctx.ui, router.last_dispatches);
  std::optional<boost::asio::any_io_executor> pool;
  if (ctx.runtime) pool = ctx.runtime->blocking_pool();
  std::shared_ptr<KeySender> keys;
  for (const catalog::GameCatalog& entry : catalogs) {
    switch (entry.transport) {
      case catalog::GameTransport::keyinput: {
        if (!keys)
          keys = std::make_shared<KeySender>(options.key_input ? options.key_input : platform::system_key_input());
        router.static_bridges.push_back(key_transport_from_catalog(entry, keys, ctx.token, pool));
        break;
      }
      case catalog::GameTransport::rcon: {
        auto bridge = rcon_transport_from_catalog(entry);
        if (!bridge) {
          bridges_setup_log().error("rcon transport for {} disabled: {}", entry.game, bridge.error());
          break;
        }
        (*bridge)->set_root_token(ctx.token);
        (*bridge)->set_install_lookup(options.install_lookup);
        (*bridge)->set_emitter(emitter);
        if (pool) (*bridge)->set_blocking_pool(*pool);
        router.static_bridges.push_back(*bridge);
        break;
      }
      case catalog::GameTransport::webhook: {
        std::string base = entry.endpoint && entry.endpoint->base_url ? *entry.endpoint->base_url : std::string();
        auto bridge = webhook_transport_from_catalog(entry, base);
        if (!bridge) {
          bridges_setup_log().warn("webhook transport for {} disabled: {}", entry.game, bridge.error());
          break;
        }
        (*bridge)->set_parent_token(ctx.token);
        (*bridge)->set_emitter(emitter);
        router.static_bridges.push_back(*bridge);
        break;
      }
      case catalog::GameTransport::none: break;
    }
  }
}

}  // namespace trovalen::bridges
