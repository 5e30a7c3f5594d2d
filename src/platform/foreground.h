// The program the user is looking at: the process that owns the window in front. Windows asks
// for the foreground window and its process; Linux asks the X server for the window manager's
// active window (else the window with the keyboard focus) and the process id that the window
// publishes, then reads that one process from /proc. Without an X display (DISPLAY not set, a
// Wayland session without XWayland) there is no window in front.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trovalen::platform {

struct ForegroundWindow {
  std::uintptr_t window = 0;  // the system's handle of the window, never 0
  std::uint32_t pid = 0;      // the process that owns it; 0 when the window does not tell
};

// Any thread may call it; calls are serialised. Each call blocks while the system is asked
// (a few round trips to the display server): callers run it on the pool for blocking work.
class ForegroundProbe {
 public:
  ForegroundProbe();
  ~ForegroundProbe();
  ForegroundProbe(const ForegroundProbe&) = delete;
  ForegroundProbe& operator=(const ForegroundProbe&) = delete;

  // The window in front; nothing when there is none or the system cannot tell.
  [[nodiscard]] std::optional<ForegroundWindow> foreground_window();
  // The executable file name of the process that owns the window in front (UTF-8), or nothing.
  // Our own window gives our own executable's name.
  [[nodiscard]] std::optional<std::string> foreground_process_name();

 private:
  struct Impl;
  std::mutex mutex_;
  std::unique_ptr<Impl> impl_;  // guarded by mutex_
};

// The application's one probe, shared by the key actions of the games and the keyboard capture.
[[nodiscard]] std::shared_ptr<ForegroundProbe> system_foreground_probe();

}  // namespace trovalen::platform
