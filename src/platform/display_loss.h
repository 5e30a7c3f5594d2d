// What the program does when the X server of a display it does not open itself goes away (the
// shell's, the web engine's graphics): the X library then ends the process from whichever thread
// met the loss. Our own connections (X11Connection) only note the loss.
#pragma once

namespace trovalen::platform {

// `handler` runs on the thread that met the loss, before the X library's own handling (which
// ends the process with status 1), and may never return. Replaces an earlier handler; installs
// the X library's handlers now. Does nothing without X11.
void on_foreign_display_lost(void (*handler)());

// From inside that handler: gives back the hold that the X library keeps on the lost display for
// the calling thread (it expects the process to end there), so that the other threads' calls on
// that display fail at once instead of waiting for ever for a thread that stays in the handler.
// Does nothing on another thread or without X11.
void release_lost_display();

}  // namespace trovalen::platform
