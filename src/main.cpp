// The process entry: scrub the environment, prepare logging, build the back end, and run until
// the system asks the program to stop; then save and exit.
#include "app/entry.h"
#include "app/exit.h"
#include "app/state_builder.h"
#include "async/cancellation_token.h"
#include "async/runtime.h"
#include "clock.h"
#include "logging.h"
#include "ui_events.h"

#include <csignal>
#include <cstdio>
#include <exception>

int main() {
  using namespace trovalen;

  // Block the stop signals before any thread starts, so that only the wait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::vector<std::string> removed;
  try {
    removed = scrub_webview_environment();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  std::optional<std::filesystem::path> log_file;
  if (auto folder = log_folder()) log_file = logging::prepare_log_file(*folder);
  logging::install(log_file);
  auto& log = logging::target("trovalen_app");
  if (!removed.empty()) log.warn("{}", scrub_report(removed));

  async::CancellationToken token;
  async::Runtime runtime(async::RuntimeOptions{
      .on_task_error = [](std::exception_ptr ep) {
        try {
          std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          logging::target("trovalen_app").error("tâche interrompue : {}", e.what());
        } catch (...) {
          logging::target("trovalen_app").error("tâche interrompue");
        }
      }});
  NoUiEvents ui;

  auto state = setup_state(SetupEnv::from_system(runtime, ui), token);
  if (!state) {
    std::fprintf(stderr, "error while building Trovalen ZEZA: %s\n", state.error().c_str());
    return 1;
  }

  int received = 0;
  sigwait(&stop_signals, &received);
  log.info("signal {} reçu", received == SIGINT ? "SIGINT" : "SIGTERM");
  run_exit_sequence(*state, token, runtime);
  runtime.stop_and_join();
  return 0;
}
