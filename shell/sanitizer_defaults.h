// Settings of the address and leak checkers for programs that host the embedded browser, which
// comes as a prebuilt library: its own allocation style and the objects it keeps until the
// process ends would otherwise be reported as faults of this program. Included once, by the
// file that holds a program's main function. The leak checker's suppressions are those of every
// program of the build (tests/lsan_suppressions.txt, built in by cmake/Modules.cmake).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
// No leak check at all in these programs, whatever ASAN_OPTIONS asks: the check stops every thread
// of the process to read their stacks, and among the web engine's many threads that stop now and
// then fails at exit ("Tracer caught signal 11") and leaves the process hanging. The back end's
// code is leak-checked by its own test programs, which host no browser.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif
