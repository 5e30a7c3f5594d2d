#include "shell/exit_guard.h"

#include "base/logging.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace trovalen::shell {
namespace {

constexpr auto exit_guard_log = logging::logger<"trovalen_app">;

// The UI thread's sentinel: exit() on that thread destroys it before anything static.
struct Sentinel {
  std::function<void()> end;  // empty while disarmed
  ~Sentinel() {
    if (!end) return;
    // Taken out first: the end runs once, even if something in it calls exit() again.
    std::function<void()> run = std::exchange(end, {});
    exit_guard_log().warn(
        "fin du processus demandée hors de la fermeture (connexion à l'affichage perdue ?) : fermeture normale");
    run();
    ::_exit(0);
  }
};

Sentinel& sentinel() {
  thread_local Sentinel s;
  return s;
}

// What the other threads know of the end: the guarded thread, how to ask it for the stop, and
// whether everything is saved.
struct EndState {
  std::mutex mutex;
  std::condition_variable saved_cv;
  std::thread::id guarded;
  std::function<void()> stop;
  bool saved = false;
  bool armed = false;
  bool stores_may_open = false;
};

EndState& end_state() {
  // Never destroyed: threads may reach it while the process's statics go.
  static auto* state = new EndState;
  return *state;
}

}  // namespace

ExitGuard::ExitGuard(std::function<void()> end, std::function<void()> stop) {
  sentinel().end = std::move(end);
  EndState& state = end_state();
  std::lock_guard lock(state.mutex);
  state.guarded = std::this_thread::get_id();
  state.stop = std::move(stop);
  state.armed = true;
}

ExitGuard::~ExitGuard() {
  sentinel().end = {};
  EndState& state = end_state();
  std::lock_guard lock(state.mutex);
  state.armed = false;
  state.stop = {};
}

bool ExitGuard::on_guarded_thread() {
  EndState& state = end_state();
  std::lock_guard lock(state.mutex);
  return state.armed && state.guarded == std::this_thread::get_id();
}

void ExitGuard::end_from_another_thread(const char* why) {
  EndState& state = end_state();
  std::unique_lock lock(state.mutex);
  if (!state.saved && state.armed && !state.stores_may_open) {
    // Held until the end: the start opens no store after this (stores_may_open waits).
    exit_guard_log().warn("{} pendant le démarrage, rien d'ouvert à enregistrer : fin du processus", why);
    ::_exit(0);
  }
  if (!state.saved && state.armed) {
    exit_guard_log().warn("{} : fermeture normale", why);
    if (state.stop) {
      std::function<void()> stop = state.stop;
      lock.unlock();
      stop();
      lock.lock();
    }
    if (!state.saved_cv.wait_for(lock, std::chrono::minutes(1), [&] { return state.saved; }))
      exit_guard_log().error("{} : l'enregistrement de la fermeture ne vient pas, fin du processus", why);
  } else if (!state.saved) {
    exit_guard_log().error("{} : fin du processus", why);
  }
  ::_exit(0);
}

void ExitGuard::stores_may_open() {
  EndState& state = end_state();
  std::lock_guard lock(state.mutex);
  state.stores_may_open = true;
}

void ExitGuard::saved(int status, std::chrono::milliseconds limit) {
  EndState& state = end_state();
  {
    std::lock_guard lock(state.mutex);
    if (state.saved) return;
    state.saved = true;
  }
  state.saved_cv.notify_all();
  std::thread([status, limit] {
    std::this_thread::sleep_for(limit);
    // Lines are flushed as written.
    exit_guard_log().error(
        "fermeture : tout est enregistré mais le programme ne se termine pas ({} s après), fin forcée",
        std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    ::_exit(status);
  }).detach();
}

}  // namespace trovalen::shell
