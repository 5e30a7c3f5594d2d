#include "platform/x11_connection_linux.h"

#include "platform/display_loss.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace trovalen::platform {
namespace {

// The displays of this file's connections; any other display (the shell's own, if it has one)
// keeps the handlers that were set before ours.
struct Handlers {
  std::mutex mutex;
  std::vector<std::pair<Display*, int*>> ours;  // each display with its error count
  // Held while a display is opened and registered, or closed and removed, so that a display
  // freed by one connection and given again to another is never removed from the list.
  std::mutex lifecycle;
  XErrorHandler previous_error = nullptr;
  XIOErrorHandler previous_io = nullptr;
  std::atomic<void (*)()> foreign_lost = nullptr;
  // The displays whose server went away, never touched again (see X11Connection::close); held
  // here for the rest of the process.
  std::vector<Display*> abandoned;
};

Handlers& handlers() {
  // Never destroyed: the X library may call the handlers while the process's statics go, and
  // the displays set aside must stay reachable to the end.
  static auto* h = new Handlers;
  return *h;
}

// The error count of one of our displays; nullptr for another display.
int* errors_of(Display* display) {
  Handlers& h = handlers();
  std::lock_guard lock(h.mutex);
  auto found = std::find_if(h.ours.begin(), h.ours.end(), [&](const auto& entry) { return entry.first == display; });
  return found == h.ours.end() ? nullptr : found->second;
}

// A request of ours on a window that has just gone (BadWindow) is an ordinary answer: the
// caller sees the failed status.
int on_error(Display* display, XErrorEvent* event) {
  if (int* errors = errors_of(display)) {
    ++*errors;
    return 0;
  }
  XErrorHandler previous = handlers().previous_error;
  return previous ? previous(display, event) : 0;
}

// The foreign display whose loss the calling thread is handling, while its handler runs.
thread_local Display* meeting_loss = nullptr;

// Returning lets the X library call the connection's exit handler instead of ending the program.
int on_io_error(Display* display) {
  if (errors_of(display)) return 0;
  if (auto* lost = handlers().foreign_lost.load()) {
    meeting_loss = display;
    lost();
    meeting_loss = nullptr;
  }
  XIOErrorHandler previous = handlers().previous_io;
  return previous ? previous(display) : 0;
}

void mark_lost(Display*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }

void install_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    Handlers& h = handlers();
    h.previous_error = XSetErrorHandler(on_error);
    h.previous_io = XSetIOErrorHandler(on_io_error);
  });
}

}  // namespace

void on_foreign_display_lost(void (*handler)()) {
  install_handlers();
  handlers().foreign_lost.store(handler);
}

void release_lost_display() {
  // The X library takes the display's user lock for this thread before it calls the handler and
  // never gives it back; its calls on a display it found lost return at once, so another thread
  // that takes the display next only sees its requests fail.
  if (Display* display = std::exchange(meeting_loss, nullptr)) XUnlockDisplay(display);
}

X11Connection::~X11Connection() { close(); }

Display* X11Connection::get() {
  if (display_ && lost_) close();
  if (display_) return display_;
  install_handlers();
  Handlers& h = handlers();
  std::lock_guard life(h.lifecycle);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  {
    std::lock_guard lock(h.mutex);
    h.ours.emplace_back(display, &errors_);
  }
  lost_ = false;
  errors_ = 0;
  XSetIOErrorExitHandler(display, mark_lost, &lost_);
  display_ = display;
  return display_;
}

Display* X11Connection::current() { return display_ && !lost_ ? display_ : nullptr; }

bool X11Connection::lost() const { return lost_.load(); }

int X11Connection::errors() const { return errors_; }

void X11Connection::close() {
  if (!display_) return;
  Handlers& h = handlers();
  std::lock_guard life(h.lifecycle);
  if (lost_) {
    // The X library leaves a display whose server went away locked by the thread that met the
    // loss, since it expects the program to end there: any later call on it from another thread
    // (XCloseDisplay among them) waits for ever. Such a display is never asked anything again;
    // only its socket is closed (the macro reads the field, no call is made).
    ::close(ConnectionNumber(display_));
    std::lock_guard lock(h.mutex);
    h.abandoned.push_back(display_);
  } else {
    XCloseDisplay(display_);
  }
  std::lock_guard lock(h.mutex);
  std::erase_if(h.ours, [&](const auto& entry) { return entry.first == display_; });
  display_ = nullptr;
  lost_ = false;
}

}  // namespace trovalen::platform
