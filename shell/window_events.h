// What happens when a window is resized, moved, closed, destroyed or focused: the floating dock
// window reports its geometry to the dock controller, the main window's close button hides it to
// the tray (with a one-time notice where the streamer looks then) while "close to tray" is on, the floating dock
// closes with the main window, and the main-window pause re-checks at once on a resize, a show or
// hide, or a focus gain. The shell turns native events into these and carries out the effects.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace trovalen {
struct AppState;
}

namespace trovalen::shell {

class DockFloatControl;

enum class WindowEventKind {
  resized,
  moved,
  close_requested,
  destroyed,
  focus_changed,
  shown_or_hidden,
  // The window's page ended again at once after being loaded again: it is not loaded again, and
  // a window over the game is hidden.
  page_gave_up,
  other
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::other;
  std::uint32_t width = 0;  // resized, physical pixels
  std::uint32_t height = 0;
  std::int32_t x = 0;  // moved, physical pixels
  std::int32_t y = 0;
  bool focused = false;  // focus_changed: the window gained the focus
};

// What the first close to the tray says, where the streamer looks once the window is gone.
inline constexpr std::string_view kTrayNotice =
    "Trovalen ZEZA continue en arrière-plan (zone de notification, à côté de l'horloge). Pour quitter : clic "
    "droit sur l'icône › « Quitter ».";

// The operations the handler asks of the shell.
class WindowEffects {
 public:
  virtual ~WindowEffects() = default;
  virtual void hide_window(std::string_view label) = 0;
  // Says `text` outside the windows, where the streamer sees it: the tray's balloon, else the
  // desktop's notification, without waiting for it. `said` gets whether it went out (nothing can
  // carry it: false), at once for the tray, once the desktop's service answered for a
  // notification; it may not come at all when the program stops first.
  virtual void desktop_notice(std::string_view text, std::function<void(bool said)> said) = 0;
  // Pushes an event to the pages; failures are ignored.
  virtual void emit_event(std::string_view name, boost::json::value payload) = 0;
  // Runs the main-window pause check at once.
  virtual void check_main_window() = 0;
};

struct WindowEventContext {
  std::shared_ptr<AppState> state;         // null until the application state is registered
  std::shared_ptr<DockFloatControl> dock;  // null until the dock controller is registered
  WindowEffects* effects = nullptr;
  // Whether the tray icon can be shown: without it a window hidden to the tray could never come
  // back, so the main window's close button closes it.
  bool notification_area = true;
};

// Handles one event of the window labelled `label`; returns true when a close request must be
// prevented (the window then stays, hidden or about to be).
bool window_event_handler(std::string_view label, const WindowEvent& event, const WindowEventContext& ctx);

// Whether the event ends the program: without a notification area nothing could bring the main
// window back, so closing it (when the close was not prevented) quits, through the exit sequence,
// even while other windows are open.
[[nodiscard]] bool closing_ends_program(std::string_view label, const WindowEvent& event, bool prevented,
                                        bool notification_area);

}  // namespace trovalen::shell
