// The Valorant overlays' start-up: the statistics cache and its poller on the shared token, the
// assets service's agents and pictures, the key and agents commands, and the agent picture route
// of the overlay server. Set up after the overlays' live state, whose stores and change signal it
// works with, and before the overlay engine, which reads the cache through the handle's source.
#pragma once

#include "overlay_engine/valorant_view.h"
#include "valorant/poller.h"
#include "valorant/service_hosts.h"

#include <memory>
#include <string_view>

namespace trovalen {
struct StartupContext;
}
namespace trovalen::overlay_live {
struct OverlaysState;
}
namespace trovalen::overlay_store {
struct OverlayStores;
}

namespace trovalen::valorant {

class AgentsService;
class StatsCache;
class StatsPoller;

// The test override of the services (`StartupContext::test_overrides`): with it the feature runs
// against the fakes it names even in an offline start-up.
inline constexpr std::string_view kValorantService = "valorant";
struct ValorantSetupOptions {
  ValorantTestNetwork network;
  PollerTimings timings;
};

struct ValorantLinks {
  std::shared_ptr<const overlay_store::OverlayStores> overlays;  // the instances and the key
  std::shared_ptr<overlay_live::OverlaysState> overlays_live;    // the resets and the change signal
};

struct ValorantHandle {
  std::shared_ptr<StatsCache> cache;
  std::shared_ptr<AgentsService> agents;
  std::shared_ptr<StatsPoller> poller;  // none while the statistics are not fetched
  // What the overlay engine reads the live Valorant overlays from.
  std::shared_ptr<const overlay_engine::ValorantSource> source;
};

[[nodiscard]] std::shared_ptr<ValorantHandle> setup_valorant(StartupContext& ctx, ValorantLinks links);

}  // namespace trovalen::valorant
