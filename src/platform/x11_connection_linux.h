// One connection to the X server for a long-lived user (the foreground probe, the input sink).
// The X library ends the program on a lost connection and on any error of a request by default;
// here the errors of our own connections are only counted, and a lost server (a session that
// ends, a virtual display that stops) closes the connection: the next use opens a new one. A lost
// display is never called again, from any thread: the X library keeps it locked by the thread
// that met the loss.
// Files that include this header stay out of the unity build: the X headers define macros
// (None, Status, Bool, ...) that must not reach other files.
#pragma once

#include <X11/Xlib.h>

#include <atomic>

namespace trovalen::platform {

class X11Connection {
 public:
  X11Connection() = default;
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  // The open display, opened now when there is none; nullptr when the display named by DISPLAY
  // cannot be reached (or DISPLAY is not set). A connection found lost is closed first.
  Display* get();
  // The display if it is open and not lost, without opening one.
  Display* current();
  // Whether the server went away since the connection was opened.
  bool lost() const;
  // How many requests the server refused since the connection was opened.
  int errors() const;
  void close();

 private:
  Display* display_ = nullptr;
  // Both set by the X library's handlers, on the thread that made the request; the loss may be
  // read on another thread (a reader thread meets it, the owner closes).
  std::atomic<bool> lost_ = false;
  int errors_ = 0;
};

}  // namespace trovalen::platform
