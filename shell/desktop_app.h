// The desktop application from the entry's point of view: the shell with its services in a fixed
// order (single instance, navigation guard, dialogs, updater, restart, global shortcuts), the
// setup step that builds the back end, the event loop, and the exit.
#pragma once

#include "async/cancellation_token.h"
#include "platform/data_folder.h"

namespace trovalen {
namespace async {
class Runtime;
}

namespace shell {

// Runs the application until it exits and returns the process's exit status. The stop signals
// (SIGINT, SIGTERM, SIGHUP: block_stop_signals) must be blocked in every thread before this is
// called (they end the event loop through a signal descriptor). The end of the display's
// connection is a normal stop too (the process then ends with status 0 from inside the loop). A
// second start of the program hands over to the running one and returns 0, as does a start that
// finds its data folder held by a program of the same user started elsewhere; a start that reaches
// no running one and cannot make the single-instance channel, or cannot reach the program that holds
// its data folder, builds nothing either, says why (the log and the standard error stream) and
// returns 1. `data_folder`: what the entry found of the data folder's rights, for the start-up
// warnings.
int run_desktop_app(int argc, char** argv, async::Runtime& runtime, async::CancellationToken token,
                    const platform::DataFolderAccess& data_folder = {});

}  // namespace shell
}  // namespace trovalen
