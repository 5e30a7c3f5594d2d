#include "overlay_live/launch_commands.h"

#include "commands/args.h"
#include "commands/command_table.h"
#include "overlay_live/overlay_launch.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/timer_additions.h"
#include "overlay_store/jar_state.h"
#include "overlay_store/store.h"
#include "settings/settings.h"

namespace trovalen::overlay_live {
namespace {

// A test launch by the streamer's hand; the launch itself wakes the pages.
json::Json launch_by_hand(OverlaysState& state, const SettingsStore* settings, const boost::json::object& args) {
  const auto id = commands::arg<std::string>(args, "id");
  const auto name = settings ? settings->snapshot().tiktok_username : std::nullopt;
  auto launched = launch_overlay(state, LaunchRequest{id, LaunchViewer{streamer_launch_name(name)}, {}, true});
  if (!launched) throw commands::CommandError(std::move(launched.error()));
  return nullptr;
}

// The overlay with `id` when it is of `kind`; else the command's refusal.
OverlayInstance overlay_of_kind(const OverlaysState& state, const boost::json::object& args,
                                overlay_store::OverlayKind kind, const char* wrong_kind_text) {
  const auto id = commands::arg<std::string>(args, "id");
  auto overlay = state.stores->instances->find(id);
  if (!overlay) throw commands::CommandError(kOverlayNotFoundText);
  if (overlay->kind() != kind) throw commands::CommandError(wrong_kind_text);
  return std::move(*overlay);
}

json::Json empty_overlay_jar(OverlaysState& state, const boost::json::object& args) {
  const bool preview = commands::opt_arg<bool>(args, "apercu").value_or(false);
  const auto overlay = overlay_of_kind(state, args, overlay_store::OverlayKind::jar, kNotAJarText);
  if (preview) {
    state.live.with([&](LiveData& live) {
      overlay_store::empty_jar(live.previews.try_emplace(overlay.id, new_preview_state()).first->second.jar);
    });
  } else {
    state.stores->state.jars->change(
        [&](overlay_store::JarStates& jars) { overlay_store::empty_jar(jars[overlay.id]); });
  }
  state.changed.notify();
  return nullptr;
}

json::Json reset_valorant_day(OverlaysState& state, const boost::json::object& args) {
  const auto overlay = overlay_of_kind(state, args, overlay_store::OverlayKind::valorant, kNotAValorantText);
  const std::uint64_t now_s = state.now_ms() / 1000;
  state.live.with([&](LiveData& live) { live.valorant_resets.insert_or_assign(overlay.id, now_s); });
  state.changed.notify();
  return nullptr;
}

}  // namespace

void register_launch_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state,
                              std::shared_ptr<const SettingsStore> settings) {
  table.add("overlays_launch",
            [state, settings](commands::CommandContext&, const boost::json::object& args)
                -> boost::asio::awaitable<json::Json> { co_return launch_by_hand(*state, settings.get(), args); });
  table.add("overlays_jar_empty",
            [state](commands::CommandContext&, const boost::json::object& args) -> boost::asio::awaitable<json::Json> {
              co_return empty_overlay_jar(*state, args);
            });
  table.add("overlays_valorant_reset",
            [state](commands::CommandContext&, const boost::json::object& args) -> boost::asio::awaitable<json::Json> {
              co_return reset_valorant_day(*state, args);
            });
}

}  // namespace trovalen::overlay_live
