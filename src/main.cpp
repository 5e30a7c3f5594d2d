// The process entry: scrub the environment, prepare logging, then run the desktop shell, whose
// setup step builds the back end, until the application exits.
#include "app/entry.h"
#include "async/cancellation_token.h"
#include "async/runtime.h"
#include "base/clock.h"
#include "base/logging.h"
#include "platform/data_folder.h"
#include "platform/folders.h"
#include "platform/open_files.h"
#include "shell/desktop_app.h"
#include "shell/sanitizer_defaults.h"
#include "shell/stop_signals.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace trovalen;

  // The stop signals (SIGINT, SIGTERM, SIGHUP) are blocked before any thread starts: the shell's
  // event loop reads them, and each is a normal stop.
  shell::block_stop_signals();
  // A write to a peer that has gone is a failed write, never the end of the process: the X
  // server's end while the start opens the display ended it by SIGPIPE, before the web engine,
  // which ignores the signal from its start on, had started.
  std::signal(SIGPIPE, SIG_IGN);
  // Before the web engine starts the processes that inherit it (platform/open_files.h).
  platform::raise_open_file_limit();

  std::vector<std::string> removed;
  try {
    removed = scrub_webview_environment();
  } catch (const std::exception& e) {
    // Before the log and the application object: the error output alone can say it.
    std::fprintf(stderr, "Trovalen ZEZA ne peut pas démarrer : %s\n", e.what());
    return 1;
  }

  // The data folder is the user's alone before anything is opened in it (the log file first): from
  // here on no other account can put anything in it.
  platform::DataFolderAccess data_folder;
  if (auto folder = platform::app_data_dir()) data_folder = platform::secure_data_folder(*folder);

  // The log file opens before anything else; a large one moves aside only once this start knows
  // it is the only instance (a second start hands over to the first, which writes to that file).
  if (auto folder = platform::log_folder()) {
    logging::install(logging::prepare_log_file(*folder, logging::LogRotation::deferred));
  } else {
    logging::install(std::optional<std::filesystem::path>());
  }
  if (!removed.empty()) logging::target("trovalen_app").warn("{}", scrub_report(removed));

  // The shared cancellation token: the setup step hands it to the back end's tasks, the exit
  // cancels it.
  async::CancellationToken token;
  async::Runtime runtime(async::RuntimeOptions{.on_task_error = [](std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      logging::target("trovalen_app").error("tâche interrompue : {}", e.what());
    } catch (...) {
      logging::target("trovalen_app").error("tâche interrompue");
    }
  }});

  return shell::run_desktop_app(argc, argv, runtime, token, data_folder);
}
