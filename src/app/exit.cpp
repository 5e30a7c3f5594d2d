#include "app/exit.h"

#include "app/app_state.h"
#include "async/runtime.h"
#include "base/logging.h"

#include <boost/asio/co_spawn.hpp>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>

namespace trovalen {
namespace {

namespace asio = boost::asio;

auto& log() {
  static auto& l = logging::target("trovalen_app");
  return l;
}

void save(const SaveHook& hook, std::string_view warning_prefix) {
  if (!hook) return;
  if (auto saved = hook(); !saved) log().warn("{}{}", warning_prefix, saved.error());
}

void run(const std::function<void()>& hook) {
  if (hook) hook();
}

// The coroutine keeps its own copy of the function object, so whatever the operation refers
// to in it stays alive until the operation ends, even when the exit has stopped waiting.
template <class T>
asio::awaitable<T> keep_and_run(std::function<asio::awaitable<T>()> make) {
  co_return co_await make();
}

asio::awaitable<bool> ended(std::function<asio::awaitable<void>()> make) {
  co_await make();
  co_return true;
}

// Runs `op` on the runtime and waits for it on this thread, at most `limit`; nothing is
// returned when the limit passed first. The operation is then left to itself: it is not
// cancelled, since an operation waiting on the blocking pool cannot be interrupted anyway (and
// Asio 1.81 aborts the process when such a wait is cancelled). `what` names it in the log.
template <class T>
std::optional<T> run_bounded(async::Runtime& runtime, asio::awaitable<T> op, std::chrono::milliseconds limit,
                             std::string_view what) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::optional<T> value;
    std::string error;
  };
  if (runtime.stopped()) return std::nullopt;
  auto shared = std::make_shared<Shared>();
  asio::co_spawn(runtime.executor(), std::move(op), [shared](std::exception_ptr ep, T value) {
    std::lock_guard lock(shared->mutex);
    if (ep) {
      try {
        std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        shared->error = e.what();
      } catch (...) {
        shared->error = "erreur inconnue";
      }
    } else {
      shared->value.emplace(std::move(value));
    }
    shared->done = true;
    shared->done_cv.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  if (!shared->done_cv.wait_for(lock, limit, [&] { return shared->done; })) {
    log().warn("{} : toujours en cours après {} ms, la fermeture continue sans attendre", what, limit.count());
    return std::nullopt;
  }
  if (!shared->value) log().warn("{} : {}", what, shared->error);
  return std::move(shared->value);
}

void first_save_pass(const ExitHooks& hooks) {
  save(hooks.save_stats, "enregistrement des statistiques impossible : ");
  save(hooks.save_points, "enregistrement des points impossible : ");
  save(hooks.save_taps, "enregistrement des tapotages impossible : ");
  save(hooks.save_viewer_profiles, "enregistrement des visites des spectateurs impossible : ");
  save(hooks.save_overlay_goals, "enregistrement des objectifs impossible : ");
  // The live in progress is closed once, here; the final pass saves it as it is.
  run(hooks.close_live_in_history);
  save(hooks.save_history, "enregistrement de l'historique des lives impossible : ");
  run(hooks.flush_gift_tallies);
}

void final_save_pass(const ExitHooks& hooks) {
  save(hooks.save_stats, "enregistrement final des statistiques impossible : ");
  save(hooks.save_history, "enregistrement final de l'historique des lives impossible : ");
  save(hooks.save_points, "enregistrement final des points impossible : ");
  save(hooks.save_taps, "enregistrement final des tapotages impossible : ");
  save(hooks.save_viewer_profiles, "enregistrement final des visites des spectateurs impossible : ");
  save(hooks.save_overlay_goals, "enregistrement final des objectifs impossible : ");
  run(hooks.flush_gift_tallies);
}

}  // namespace

void run_exit_sequence(const std::shared_ptr<AppState>& state, const async::CancellationToken& token,
                       async::Runtime& runtime, const ExitLimits& limits) {
  token.cancel();
  if (!state) return;
  const ExitHooks& hooks = state->exit_hooks;

  // The live task keeps changing the stores until it has stopped: let it end first, so the
  // saves below hold the live's last events.
  if (hooks.live_task_ended) {
    (void)run_bounded(runtime, ended(hooks.live_task_ended), limits.live_task, "arrêt du live");
  }

  first_save_pass(hooks);

  run(hooks.stop_server_tasks);

  if (hooks.shutdown_mods) {
    auto stopped = run_bounded(runtime, keep_and_run(hooks.shutdown_mods), limits.mods_shutdown,
                               "arrêt des processus lancés par Trovalen ZEZA");
    if (stopped && *stopped != 0) log().info("{} processus lancé(s) par Trovalen ZEZA arrêté(s)", *stopped);
  }

  final_save_pass(hooks);

  run(hooks.save_livefest_if_changed);
}

}  // namespace trovalen
