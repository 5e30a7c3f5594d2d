#include "overlay_live/win_commands.h"

#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/timer_additions.h"
#include "overlay_store/store.h"

namespace trovalen::overlay_live {
namespace {

// The counter lives in memory only: dropping it is the whole reset, and the next gift starts it
// again from 0.
json::Json reset_win_counter(OverlaysState& state, const boost::json::object& args) {
  const auto id = commands::arg<std::string>(args, "id");
  const auto overlay = state.stores->instances->find(id);
  if (!overlay) throw commands::CommandError(kOverlayNotFoundText);
  if (overlay->kind() != overlay_store::OverlayKind::win) throw commands::CommandError(kNotAWinText);
  state.live.with([&](LiveData& live) { live.win_counters.erase(overlay->id); });
  state.changed.notify();
  return nullptr;
}

}  // namespace

void register_win_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state) {
  table.add("overlays_win_reset",
            [state](commands::CommandContext&, const boost::json::object& args) -> boost::asio::awaitable<json::Json> {
              co_return reset_win_counter(*state, args);
            });
}

}  // namespace trovalen::overlay_live
