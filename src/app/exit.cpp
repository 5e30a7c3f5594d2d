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

constexpr auto exit_log = logging::logger<"trovalen_app">;

void save(const SaveHook& hook, std::string_view warning_prefix) {
  if (!hook) return;
  if (auto saved = hook(); !saved) exit_log().warn("{}{}", warning_prefix, saved.error());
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
    exit_log().warn("{} : toujours en cours après {} ms, la fermeture continue sans attendre", what, limit.count());
    return std::nullopt;
  }
  if (!shared->value) exit_log().warn("{} : {}", what, shared->error);
  return std::move(shared->value);
}

// The entries of a pass, in order: a failing save is logged as a warning and the pass goes on.
void run_pass(const ExitEntries& entries, ExitPass pass) {
  for (const ExitEntries::Entry* entry : entries.pass(pass)) {
    if (entry->save) {
      save(entry->save, entry->warning_prefix);
    } else {
      run(entry->step);
    }
  }
}

}  // namespace

void run_exit_sequence(const std::shared_ptr<AppState>& state, const async::CancellationToken& token,
                       async::Runtime& runtime, const ExitLimits& limits) {
  token.cancel();
  if (!state) return;
  const ExitEntries& entries = state->exit_entries;

  // The live task keeps changing the stores until it has stopped: let it end first, so the
  // saves below hold the live's last events.
  if (entries.live_task_ended()) {
    (void)run_bounded(runtime, ended(entries.live_task_ended()), limits.live_task, "arrêt du live");
  }

  run_pass(entries, ExitPass::first_save);

  run_pass(entries, ExitPass::stop_servers);

  if (entries.mods_shutdown()) {
    auto stopped = run_bounded(runtime, keep_and_run(entries.mods_shutdown()), limits.mods_shutdown,
                               "arrêt des processus lancés par Trovalen ZEZA");
    if (stopped && *stopped != 0) exit_log().info("{} processus lancé(s) par Trovalen ZEZA arrêté(s)", *stopped);
  }

  run_pass(entries, ExitPass::final_save);

  run_pass(entries, ExitPass::last);
}

}  // namespace trovalen
