// The normal end of the program when a library ends the process from inside the event loop or
// from a thread of its own.
//
// Qt's X11 plugin calls exit(1) on the UI thread, from inside the event loop, when the display's
// connection breaks (the desktop session ends with the program open). exit() would then run the
// process's exit handlers and destroy its static objects while the back end's threads and the
// web engine still run: the program crashed there, its stores unsaved and their logs unfolded.
//
// The guard turns such an exit into the normal one. exit() destroys the calling thread's
// thread_local objects first, before any function registered with atexit runs and before any
// static object is destroyed (the order the language sets for std::exit, which the C library's
// exit follows), so a thread_local sentinel of the UI thread sees the exit before anything else
// is torn down. While the guard is armed the sentinel runs the given end there (the exit
// sequence, the back end's stop) and then ends the process with _exit(0): no static destructor
// ever runs beside live threads, whatever the status the library asked for.
//
// The X library does the same on whichever thread meets the lost server first: the web engine's
// graphics thread draws through it, and ended the process from there while the exit sequence was
// saving. Such a thread is kept (end_from_another_thread): the UI thread is asked for the normal
// stop, and the process ends once everything is saved. Until the start opens what a stop saves
// (stores_may_open), there is nothing to save, and such a thread ends the process at once: the UI
// thread may be waiting in the X library for the display that this thread holds, and would never
// come to the stop (the program stayed a minute after the display's end during its start).
//
// Why not an atexit handler: handlers registered after it (every function-local static first
// used later, in Qt, the web engine or here) run before it, with the threads still running.
// Why not watching the X connection's descriptor: Qt's own reader thread sees the hang-up at the
// same moment, and whether the exit sequence or Qt's exit(1) came first would be left to chance.
// Why not stopping at Qt's warning that comes before its exit(1): its wording is Qt's, not a
// promise; the sentinel catches whatever ends the process on the UI thread while it runs.
#pragma once

#include <chrono>
#include <functional>

namespace trovalen::shell {

class ExitGuard {
 public:
  // Arms the guard on the calling thread (the UI thread): an exit() called on this thread while
  // the guard lives runs `end` there, once, then ends the process with status 0. `end` runs at
  // most once even when the guard is asked to run it again from inside it. `stop` asks the UI
  // thread for the normal stop; it is called from other threads (see end_from_another_thread).
  ExitGuard(std::function<void()> end, std::function<void()> stop);
  // Disarms the guard: a later exit() is an ordinary one.
  ~ExitGuard();
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

  // Whether the calling thread is the one the guard was armed on.
  static bool on_guarded_thread();

  // For a thread other than the guarded one, where a library is about to end the process: once
  // the start may have opened what a stop saves (stores_may_open), asks for the normal stop,
  // waits until the exit's saves are done (saved()), then ends the process with status 0; before
  // that, ends it at once with status 0. When no guard is armed, or the saves do not come within
  // a minute, the process ends all the same. Logged in each case. Never returns.
  [[noreturn]] static void end_from_another_thread(const char* why);

  // From here on the start opens what a stop must save (the back end's stores): a thread that
  // meets the end from now on waits for the saves. Waits while such a thread ends the process.
  static void stores_may_open();

  // The exit's saves are done (the exit sequence ran, the back end stopped): a thread waiting in
  // end_from_another_thread ends the process now. What follows only tears down; if the process
  // has not ended `limit` later (a library's teardown waiting for ever on a display that is gone),
  // it is ended with `status`, logged.
  static void saved(int status, std::chrono::milliseconds limit);
};

}  // namespace trovalen::shell
