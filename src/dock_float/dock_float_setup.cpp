#include "dock_float/dock_float_setup.h"

#include "async/runtime.h"
#include "dock_float/dock_float.h"
#include "dock_float/dock_float_commands.h"
#include "overlay/link_code.h"
#include "overlay/overlay_setup.h"
#include "overlay/status.h"
#include "startup/startup_context.h"

#include <optional>
#include <string>

namespace trovalen::dock_float {
std::shared_ptr<DockFloat> setup_dock_float(StartupContext& ctx, const overlay::OverlayServer& server) {
  const auto path = ctx.data_folder / kPrefsFileName;
  LoadedFloatPrefs loaded = load_float_prefs_file(path);
  if (loaded.notice) ctx.warn(std::move(*loaded.notice));
  const FloatPrefs prefs = std::move(loaded.prefs);
  DockFloatOptions options{
      .path = path,
      .prefs = prefs,
      .ui = ctx.ui,
      .overlay_base_url = [status = server.status]() -> std::optional<std::string> {
        // The dock's page (and the link code in its address) goes only to the port the server
        // holds.
        return status->with([](const overlay::OverlayServerStatus& s) -> std::optional<std::string> {
          if (s.state != overlay::ServerState::serving) return std::nullopt;
          return s.base_url;
        });
      },
      .overlay_held = [status = server.status]() -> std::optional<std::string> {
        return status->with([](const overlay::OverlayServerStatus& s) -> std::optional<std::string> {
          if (s.state != overlay::ServerState::port_held) return std::nullopt;
          return s.error;
        });
      },
      .overlay_stopped = [status = server.status]() -> std::optional<std::string> {
        return status->with([](const overlay::OverlayServerStatus& s) -> std::optional<std::string> {
          if (s.state != overlay::ServerState::stopped) return std::nullopt;
          return s.error.value_or("Serveur d'overlays arrêté");
        });
      },
      .overlay_stop_cause = [status = server.status]() -> std::optional<std::string> {
        return status->with([](const overlay::OverlayServerStatus& s) -> std::optional<std::string> {
          if (s.state != overlay::ServerState::stopped || s.stop_cause == overlay::StopCause::none) return std::nullopt;
          return std::string(overlay::stop_cause_key(s.stop_cause));
        });
      },
      .link_code = [code = server.link_code] { return code ? code->load() : std::string(); },
      .overlay_port = server.port,
      .executor = ctx.runtime ? ctx.runtime->executor() : boost::asio::any_io_executor{},
      .timings = ctx.test_overrides.value_or<WatchTimings>(kDockFloatWatchService, {})};
  auto dock = std::make_shared<DockFloat>(std::move(options));
  // The server serves, or stopped: the dock's window shows its page, or says it has none.
  server.status->on_change([weak = std::weak_ptr(dock)](const overlay::OverlayServerStatus&) {
    if (auto shown = weak.lock()) shown->emit_state();
  });
  // A new link code: the dock's window frames the dock page at its new address (the old one is
  // refused from now on).
  server.status->on_link_code_renewed([weak = std::weak_ptr(dock)] {
    if (auto shown = weak.lock()) shown->emit_state();
  });
  register_dock_float_commands(ctx.commands, dock);
  ctx.keep(dock);
  return dock;
}

}  // namespace trovalen::dock_float
