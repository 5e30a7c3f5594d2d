#include "valorant/valorant_setup.h"

#include "async/runtime.h"
#include "base/logging.h"
#include "overlay/route_registry.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/overlay_store_setup.h"
#include "startup/startup_context.h"
#include "valorant/agent_routes.h"
#include "valorant/agents.h"
#include "valorant/key_commands.h"
#include "valorant/stats_cache.h"
#include "valorant/stats_client.h"
#include "valorant/stats_source.h"

namespace trovalen::valorant {
namespace {

constexpr auto valorant_setup_log = logging::logger<"trovalen_app::overlays_v2">;

std::shared_ptr<StatsPoller> start_poller(StartupContext& ctx, const ValorantLinks& links,
                                          const ValorantSetupOptions& options, std::shared_ptr<StatsCache> cache) {
  auto client = build_stats_client(options.network);
  if (!client) {
    valorant_setup_log().warn("valorant : client HTTP non créé, stats Valorant désactivées ({})",
                              client.error().message);
    return nullptr;
  }
  async::Runtime* runtime = ctx.runtime;
  auto fetch = [http = std::move(*client), pool = runtime->blocking_pool()](const FetchJob& job) {
    return fetch_valorant_stats(http, pool, job.api_key.reveal(), job.name, job.tag, job.key.region);
  };
  auto poller = std::make_shared<StatsPoller>(
      PollerLinks{.cache = std::move(cache),
                  .stores = links.overlays,
                  .overlays = links.overlays_live,
                  .clock = ctx.clock,
                  .fetch = std::move(fetch),
                  .spawn = [runtime](boost::asio::awaitable<void> task) { runtime->spawn(std::move(task)); },
                  .timings = options.timings});
  runtime->spawn(valorant_poller(poller, ctx.token));
  return poller;
}

}  // namespace

std::shared_ptr<ValorantHandle> setup_valorant(StartupContext& ctx, ValorantLinks links) {
  auto handle = std::make_shared<ValorantHandle>();
  handle->cache = std::make_shared<StatsCache>();
  const auto test_options = ctx.test_overrides.find<const ValorantSetupOptions>(kValorantService);
  const ValorantSetupOptions options = test_options ? *test_options : ValorantSetupOptions{};
  const bool online = (ctx.network || test_options) && ctx.runtime;

  register_valorant_key_commands(ctx.commands, KeyCommandDeps{links.overlays->valorant, ctx.secrets, handle->cache,
                                                              links.overlays_live, ctx.data_folder});
  if (ctx.runtime) {
    AgentsSetup agents{.agents_dir = ctx.data_folder / "valorant-agents",
                       .clock = ctx.clock,
                       .blocking = ctx.runtime->blocking_pool(),
                       .build_client = nullptr};
    if (online) {
      agents.build_client = [network = options.network] {
        return net::HttpClient::create(assets_client_options(network));
      };
    }
    handle->agents = std::make_shared<AgentsService>(std::move(agents));
    register_agents_command(ctx.commands, handle->agents);
    if (ctx.overlay_routes) register_agent_route(*ctx.overlay_routes, handle->agents);
  }
  std::shared_ptr<const DayClock> day_clock = ctx.day_clock;
  if (!day_clock) day_clock = std::make_shared<SystemClock>();
  handle->source = cache_source(handle->cache, links.overlays, links.overlays_live, std::move(day_clock));
  if (online) handle->poller = start_poller(ctx, links, options, handle->cache);
  ctx.keep(handle);
  return handle;
}

}  // namespace trovalen::valorant
