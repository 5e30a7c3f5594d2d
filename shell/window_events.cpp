#include "shell/window_events.h"

#include "app/app_state.h"
#include "base/logging.h"
#include "irl_display/irl_display.h"
#include "settings/settings.h"
#include "shell/dock_float_port.h"
#include "shell/shell_identity.h"

namespace trovalen::shell {
namespace {

constexpr auto window_events_log = logging::logger<"trovalen_app">;

// The main window's close button with "close to tray" on: hide instead of closing; the first
// time, say so where the streamer will look once it is gone (the page in the window being hidden
// is not), and save that it was said once it went out. When nothing can say it, it is not said,
// and tried again at the next close.
bool close_to_tray(const WindowEventContext& ctx, std::string_view label) {
  if (!ctx.notification_area || !ctx.state || !ctx.state->settings) return false;
  AppSettings settings = ctx.state->settings->snapshot();
  if (!settings.close_to_tray) return false;
  ctx.effects->hide_window(label);
  if (settings.tray_notice_shown) return true;
  ctx.effects->desktop_notice(kTrayNotice, [store = ctx.state->settings](bool said) {
    if (!said) return;
    auto saved = store->update([](AppSettings& s) { s.tray_notice_shown = true; });
    if (!saved) window_events_log().warn("réglage non enregistré : {}", saved.error());
  });
  return true;
}

}  // namespace

bool window_event_handler(std::string_view label, const WindowEvent& event, const WindowEventContext& ctx) {
  if (label == kDockFloatWindow) {
    if (!ctx.dock) return false;
    switch (event.kind) {
      case WindowEventKind::resized: ctx.dock->window_resized(event.width, event.height); break;
      case WindowEventKind::moved: ctx.dock->window_moved(event.x, event.y); break;
      case WindowEventKind::destroyed: ctx.dock->window_destroyed(); break;
      case WindowEventKind::page_gave_up: ctx.dock->page_gave_up(); break;
      default: break;
    }
    return false;
  }
  if (label == kIrlDisplayWindow) {
    if (event.kind == WindowEventKind::page_gave_up && ctx.state && ctx.state->irl_display) {
      ctx.state->irl_display->on_page_gave_up();
    }
    return false;
  }

  switch (event.kind) {
    case WindowEventKind::resized:
    case WindowEventKind::shown_or_hidden: ctx.effects->check_main_window(); return false;
    case WindowEventKind::focus_changed:
      if (event.focused) ctx.effects->check_main_window();
      return false;
    case WindowEventKind::destroyed:
      if (ctx.dock) ctx.dock->close_on_exit();
      return false;
    case WindowEventKind::close_requested: return close_to_tray(ctx, label);
    case WindowEventKind::moved:
    case WindowEventKind::page_gave_up:
    case WindowEventKind::other: return false;
  }
  return false;
}

bool closing_ends_program(std::string_view label, const WindowEvent& event, bool prevented, bool notification_area) {
  return !prevented && !notification_area && label == kMainWindow && event.kind == WindowEventKind::close_requested;
}

}  // namespace trovalen::shell
