#include "screens/screens_setup.h"

#include "async/runtime.h"
#include "base/ui_events.h"
#include "gifts/catalogue.h"
#include "overlay_live/overlays_state.h"
#include "presets/scene_store.h"
#include "screens/live_step.h"
#include "screens/screen_routes.h"
#include "screens/screens_commands.h"
#include "screens/store.h"
#include "screens/triggers.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

namespace trovalen::screens {

std::shared_ptr<ScreensStore> setup_screens(StartupContext& ctx, ScreensLinks links) {
  LoadedScreens loaded = load_screens(ctx.data_folder);
  if (loaded.notice) ctx.warn(std::move(*loaded.notice));
  ScreensStore::Options options{
      .path = ctx.data_folder / kScreensFileName, .media_dir = ctx.data_folder / kMediaFolderName, .clock = ctx.clock};
  if (ctx.runtime) options.players.executor = ctx.runtime->executor();
  auto store = ScreensStore::create(std::move(loaded.screens), std::move(options));

  if (UiEvents* ui = ctx.ui) {
    store->set_listener([ui](const std::vector<Screen>& screens) {
      emit_or_log(*ui, "screens_changed", screens_json(screens), "trovalen_app::screens");
    });
  }
  if (links.gift_animations) {
    store->set_gift_animations(links.gift_animations);
    const std::optional<std::string> chosen = links.gift_animations->settings().screen;
    store->set_animation_screen(chosen && store->find(*chosen) ? chosen : std::nullopt);
  }

  add_screens_step(*ctx.live, live_screen_triggers(store));
  const std::weak_ptr<ScreensStore> weak = store;
  if (links.overlays) {
    links.overlays->screen_launcher.set(
        [weak](const std::string& page_id, const std::string& nick) -> std::expected<std::string, std::string> {
          auto screens = weak.lock();
          if (!screens) return std::unexpected(std::string("Écrans indisponibles."));
          return launch_screen_media(*screens, page_id, nick.empty() ? std::nullopt : std::optional(nick));
        });
  }
  if (links.scenes) {
    links.scenes->set_screen_check([weak](std::string_view id) {
      auto screens = weak.lock();
      return screens && screen_target_exists(*screens, id);
    });
  }
  GiftNameOf gift_name;
  if (links.gifts) {
    gift_name = [gifts = links.gifts](std::uint64_t id) -> std::optional<std::string> {
      return gifts->entries.with([&](const gifts::GiftEntries& entries) -> std::optional<std::string> {
        auto found = entries.find(id);
        if (found == entries.end()) return std::nullopt;
        return found->second.name;
      });
    };
  }
  register_screen_commands(ctx.commands, {.store = store, .gift_name = std::move(gift_name)});
  if (ctx.overlay_routes) register_screen_routes(*ctx.overlay_routes, store);
  return store;
}

}  // namespace trovalen::screens
