#include "shell/exit_guard.h"

#include "base/logging.h"

#include <unistd.h>

#include <utility>

namespace trovalen::shell {
namespace {

// The UI thread's sentinel: exit() on that thread destroys it before anything static.
struct Sentinel {
  std::function<void()> end;  // empty while disarmed
  ~Sentinel() {
    if (!end) return;
    // Taken out first: the end runs once, even if something in it calls exit() again.
    std::function<void()> run = std::exchange(end, {});
    logging::logger<"trovalen_app">().warn(
        "fin du processus demandée hors de la fermeture (connexion à l'affichage perdue ?) : fermeture normale");
    run();
    ::_exit(0);
  }
};

Sentinel& sentinel() {
  thread_local Sentinel s;
  return s;
}

}  // namespace

ExitGuard::ExitGuard(std::function<void()> end) { sentinel().end = std::move(end); }

ExitGuard::~ExitGuard() { sentinel().end = {}; }

}  // namespace trovalen::shell
