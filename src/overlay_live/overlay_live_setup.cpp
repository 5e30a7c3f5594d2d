#include "overlay_live/overlay_live_setup.h"

#include "base/ui_events.h"
#include "commands/command_table.h"
#include "overlay_live/game_statuses.h"
#include "startup/startup_context.h"

namespace trovalen::overlay_live {

std::shared_ptr<GameStatusPublisher> setup_overlay_live(StartupContext& ctx,
                                                        std::shared_ptr<const overlay_store::OverlayStores> stores) {
  const auto& games = stores->state.games;
  auto statuses = std::make_shared<GameStatusPublisher>(games, stores->game_statuses);
  if (UiEvents* ui = ctx.ui) {
    statuses->set_hook([ui](const GameStatuses& map) {
      emit_or_log(*ui, "overlay_games", write_game_statuses(map), "trovalen_app::overlays_v2::games");
    });
  }
  stores->deletions->add([handle = std::weak_ptr(statuses)](const std::string&) {
    if (auto publisher = handle.lock()) publisher->publish();
  });
  ctx.commands.add(
      "overlays_game_statuses",
      [games](commands::CommandContext&, const boost::json::object&) -> boost::asio::awaitable<json::Json> {
        co_return write_game_statuses(overlay_store::game_statuses(*games));
      });
  ctx.keep(statuses);
  return statuses;
}

}  // namespace trovalen::overlay_live
