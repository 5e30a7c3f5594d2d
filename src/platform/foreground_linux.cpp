#include "platform/foreground.h"
#include "platform/processes.h"
#include "platform/x11_connection_linux.h"

#include <X11/Xatom.h>

namespace trovalen::platform {

struct ForegroundProbe::Impl {
  X11Connection connection;
  // Atoms of the window manager's properties, asked again after a reconnection; None until the
  // window manager has created them.
  Atom active_window = None;
  Atom wm_pid = None;

  Display* display() {
    if (connection.current() == nullptr) {
      active_window = None;
      wm_pid = None;
    }
    return connection.get();
  }

  Atom atom(Display* display, Atom& cached, const char* name) {
    if (cached == None) cached = XInternAtom(display, name, True);
    return cached;
  }

  // A 32-bit property holding one value (a window, a process id), or nothing.
  static std::optional<unsigned long> cardinal(Display* display, Window window, Atom property) {
    if (property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success) {
      return std::nullopt;
    }
    std::optional<unsigned long> value;
    if (data && count == 1 && format == 32) value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
  }

  std::optional<ForegroundWindow> read() {
    Display* d = display();
    if (!d) return std::nullopt;
    const Window root = DefaultRootWindow(d);
    Window window = None;
    if (auto active = cardinal(d, root, atom(d, active_window, "_NET_ACTIVE_WINDOW")); active && *active != 0) {
      window = static_cast<Window>(*active);
    } else {
      // No window manager that tells: the window with the keyboard focus.
      int revert = 0;
      XGetInputFocus(d, &window, &revert);
    }
    if (connection.lost() || window == None || window == PointerRoot || window == root) return std::nullopt;
    // The focus may sit on a child of the program's top-level window: climb to one that tells
    // its process. A window that has gone meanwhile answers nothing.
    const Atom pid_atom = atom(d, wm_pid, "_NET_WM_PID");
    ForegroundWindow found{static_cast<std::uintptr_t>(window), 0};
    for (int depth = 0; depth < 16 && window != None; ++depth) {
      if (auto pid = cardinal(d, window, pid_atom); pid && *pid != 0 && *pid <= UINT32_MAX) {
        found.pid = static_cast<std::uint32_t>(*pid);
        break;
      }
      Window root_of = None;
      Window parent = None;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(d, window, &root_of, &parent, &children, &count)) {
        if (depth == 0) return std::nullopt;  // the window in front has just closed
        break;
      }
      if (children) XFree(children);
      if (parent == root_of) break;
      window = parent;
    }
    if (connection.lost()) return std::nullopt;
    return found;
  }
};

ForegroundProbe::ForegroundProbe() : impl_(std::make_unique<Impl>()) {}
ForegroundProbe::~ForegroundProbe() = default;

std::optional<ForegroundWindow> ForegroundProbe::foreground_window() {
  std::lock_guard lock(mutex_);
  return impl_->read();
}

std::optional<std::string> ForegroundProbe::foreground_process_name() {
  auto window = foreground_window();
  if (!window || window->pid == 0) return std::nullopt;
  return process_executable_name(window->pid);
}

std::shared_ptr<ForegroundProbe> system_foreground_probe() {
  static const auto probe = std::make_shared<ForegroundProbe>();
  return probe;
}

}  // namespace trovalen::platform
