#include "irl_display/irl_display_setup.h"

#include "async/runtime.h"
#include "desktop_kit/link_base.h"
#include "irl_display/catalog.h"
#include "irl_display/irl_display.h"
#include "irl_display/irl_display_commands.h"
#include "overlay/link_code.h"
#include "overlay/overlay_setup.h"
#include "overlay/status.h"
#include "screens/store.h"
#include "startup/startup_context.h"

namespace trovalen::irl_display {
namespace {

desktop_kit::OverlayServing overlay_serving(const overlay::OverlayStatusSlot& status) {
  return status.with([](const overlay::OverlayServerStatus& s) {
    using State = desktop_kit::OverlayServing::State;
    switch (s.state) {
      case overlay::ServerState::serving:
        return desktop_kit::OverlayServing{.state = State::serving, .base_url = s.base_url};
      case overlay::ServerState::stopped:
        return desktop_kit::OverlayServing{
            .state = State::stopped, .reason = s.error, .advice = overlay::overlay_stop_advice(s.stop_cause)};
      case overlay::ServerState::starting:
      case overlay::ServerState::port_held: break;
    }
    return desktop_kit::OverlayServing{.state = State::waiting, .reason = s.error};
  });
}

}  // namespace

std::shared_ptr<IrlDisplay> setup_irl_display(StartupContext& ctx, const overlay::OverlayServer& server,
                                              std::shared_ptr<screens::ScreensStore> screens,
                                              const std::expected<std::filesystem::path, std::string>& resource_dir) {
  const auto path = ctx.data_folder / kPrefsFileName;
  LoadedIrlPrefs loaded = load_irl_prefs_file(path);
  if (loaded.notice) ctx.warn(std::move(*loaded.notice));
  // The screens recognise the catalogue's videos among their items by name (read once).
  const std::shared_ptr<screens::ScreensStore> store = screens;
  if (store) {
    auto folder = irl_catalog_dir(resource_dir);
    store->set_irl_video_names(folder ? irl_video_names(load_irl_catalog(*folder)) : std::set<std::string>{});
  }
  IrlDisplayOptions options{.path = path,
                            .prefs = std::move(loaded.prefs),
                            .screens = std::move(screens),
                            .overlay = [status = server.status] { return overlay_serving(*status); },
                            .link_code = [code = server.link_code] { return code ? code->load() : std::string(); },
                            .app_local_data_dir = ctx.app_local_data_dir,
                            .ui = ctx.ui,
                            .executor = ctx.runtime ? ctx.runtime->executor() : boost::asio::any_io_executor{},
                            .blocking = ctx.runtime ? boost::asio::any_io_executor(ctx.runtime->blocking_pool())
                                                    : boost::asio::any_io_executor{}};
  auto irl = std::make_shared<IrlDisplay>(std::move(options));
  // A display switched on while the server did not serve opens once it does.
  server.status->on_change([weak = std::weak_ptr(irl)](const overlay::OverlayServerStatus& status) {
    if (status.state != overlay::ServerState::serving) return;
    if (auto display = weak.lock()) display->on_overlay_serving();
  });
  // A new link code: the display's window shows its page at the new address.
  server.status->on_link_code_renewed([weak = std::weak_ptr(irl)] {
    if (auto display = weak.lock()) display->on_link_code_renewed();
  });
  register_irl_display_commands(ctx.commands, irl, resource_dir, store);
  ctx.keep(irl);
  return irl;
}

}  // namespace trovalen::irl_display
