#include "overlay_live/launch_commands.h"

#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/timer_additions.h"
#include "overlay_store/jar_state.h"
#include "overlay_store/store.h"

namespace trovalen::overlay_live {
namespace {

json::Json empty_overlay_jar(OverlaysState& state, const boost::json::object& args) {
  const auto id = commands::arg<std::string>(args, "id");
  const bool preview = commands::opt_arg<bool>(args, "apercu").value_or(false);
  const auto overlay = state.stores->instances->find(id);
  if (!overlay) throw commands::CommandError(kOverlayNotFoundText);
  if (overlay->kind() != overlay_store::OverlayKind::jar) throw commands::CommandError(kNotAJarText);
  if (preview) {
    state.live.with([&](LiveData& live) {
      overlay_store::empty_jar(live.previews.try_emplace(overlay->id, new_preview_state()).first->second.jar);
    });
  } else {
    state.stores->state.jars->change(
        [&](overlay_store::JarStates& jars) { overlay_store::empty_jar(jars[overlay->id]); });
  }
  state.changed.notify();
  return nullptr;
}

}  // namespace

void register_launch_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state) {
  table.add("overlays_jar_empty",
            [state](commands::CommandContext&, const boost::json::object& args) -> boost::asio::awaitable<json::Json> {
              co_return empty_overlay_jar(*state, args);
            });
}

}  // namespace trovalen::overlay_live
