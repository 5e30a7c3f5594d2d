#include "overlay_engine/overlay_engine_setup.h"

#include "overlay/route_registry.h"
#include "overlay_engine/engine.h"
#include "overlay_engine/leaderboard_source.h"
#include "overlay_engine/looks_page.h"
#include "startup/startup_context.h"

namespace trovalen::overlay_engine {

std::shared_ptr<Engine> setup_overlay_engine(StartupContext& ctx, std::shared_ptr<overlay_live::OverlaysState> state,
                                             std::shared_ptr<const LeaderboardSource> leaderboards,
                                             std::shared_ptr<const ValorantSource> valorant) {
  auto engine = std::make_shared<Engine>(
      std::move(state), leaderboards ? std::move(leaderboards) : empty_leaderboard_source(), std::move(valorant));
  if (ctx.overlay_routes) {
    ctx.overlay_routes->set_engine(engine);
    register_looks_route(*ctx.overlay_routes, engine);
  }
  ctx.keep(engine);
  return engine;
}

}  // namespace trovalen::overlay_engine
