// What the shell needs of the floating dock controller, which the floating-dock feature provides
// and registers once it is built. Until then no controller is registered and the dock entries of
// the tray, the dock window's events and the global shortcuts do nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace trovalen::shell {

// The part of the dock's published state that the tray menu shows.
struct DockMenuState {
  bool open = false;
  bool locked = false;
  std::string shortcut = "Ctrl+Shift+D";
};

class DockFloatControl {
 public:
  virtual ~DockFloatControl() = default;

  // The dock's current state.
  virtual DockMenuState menu_state() const = 0;
  // Adds a listener called with every state the dock publishes, from the publishing thread.
  virtual void add_state_listener(std::function<void(const DockMenuState&)> listener) = 0;
  // Locks or unlocks the dock and publishes the new state.
  virtual void set_locked(bool locked) = 0;
  // Opens (or creates) the dock window; runs on the back end's runtime.
  virtual std::expected<void, std::string> open() = 0;
  // Closes the dock window.
  virtual void close() = 0;
  // Marks the dock as closing because the application quits, writes its pending position and
  // size, and closes its window when it exists.
  virtual void close_on_exit() = 0;
  // The dock window was resized or moved (physical pixels), or destroyed (its preferences are
  // then written).
  virtual void window_resized(std::uint32_t width, std::uint32_t height) = 0;
  virtual void window_moved(std::int32_t x, std::int32_t y) = 0;
  virtual void window_destroyed() = 0;
  // The dock window's page ended again at once after being loaded again: the window is hidden
  // and its page is not loaded again.
  virtual void page_gave_up() = 0;
  // A registered global shortcut was pressed.
  virtual void shortcut_pressed(std::string_view shortcut_id) = 0;
};

}  // namespace trovalen::shell
