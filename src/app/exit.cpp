#include "app/exit.h"

#include "app/app_state.h"
#include "async/runtime.h"
#include "base/logging.h"
#include "net/network_stop.h"

#include <boost/asio/co_spawn.hpp>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace trovalen {
namespace {

namespace asio = boost::asio;

constexpr auto exit_log = logging::logger<"trovalen_app">;

// One entry: a failing save is logged as a warning. An exception is logged as the entry's
// failure too, so that the lanes that run beside it still end and the exit goes on.
void run_entry(const ExitEntries::Entry& entry) {
  try {
    if (entry.save) {
      if (auto saved = entry.save(); !saved) exit_log().warn("{}{}", entry.warning_prefix, saved.error());
    } else if (entry.step) {
      entry.step();
    }
  } catch (const std::exception& e) {
    exit_log().warn("{}{}",
                    entry.save ? std::string_view(entry.warning_prefix) : "étape de fermeture en échec : ", e.what());
  } catch (...) {
    // Whatever a save throws, on a lane's thread it must not end the process.
    exit_log().warn("{}{}", entry.save ? std::string_view(entry.warning_prefix) : "étape de fermeture en échec : ",
                    "erreur inconnue");
  }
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

// Entries of several lanes, each lane's in order on a thread of its own (the first on this one),
// the lanes side by side; returns once every lane has ended.
void run_lanes(const std::vector<const ExitEntries::Entry*>& entries) {
  std::vector<std::pair<std::string_view, std::vector<const ExitEntries::Entry*>>> lanes;
  for (const ExitEntries::Entry* entry : entries) {
    auto lane = std::find_if(lanes.begin(), lanes.end(), [&](const auto& l) { return l.first == entry->lane; });
    if (lane == lanes.end()) lane = lanes.emplace(lanes.end(), entry->lane, std::vector<const ExitEntries::Entry*>{});
    lane->second.push_back(entry);
  }
  const auto run_lane = [](const std::vector<const ExitEntries::Entry*>& lane) {
    for (const ExitEntries::Entry* entry : lane) run_entry(*entry);
  };
  // Joined on every path, also when this thread's lane is left by a throw.
  std::vector<std::jthread> threads;
  threads.reserve(lanes.size());
  for (std::size_t i = 1; i < lanes.size(); ++i) {
    try {
      threads.emplace_back(run_lane, std::cref(lanes[i].second));
    } catch (const std::system_error& e) {
      // No thread to be had: this lane runs here, after the others began.
      exit_log().warn("fermeture : enregistrements lancés l'un après l'autre ({})", e.what());
      run_lane(lanes[i].second);
    }
  }
  if (!lanes.empty()) run_lane(lanes.front().second);
  for (std::jthread& thread : threads) thread.join();
}

// The entries of a pass by position: the stores' lanes side by side, an entry without a lane
// alone, after what came before it and before what follows. A failing save is logged as a
// warning and the pass goes on.
void run_pass(const ExitEntries& entries, ExitPass pass) {
  std::vector<const ExitEntries::Entry*> laned;
  for (const ExitEntries::Entry* entry : entries.pass(pass)) {
    if (!entry->lane.empty()) {
      laned.push_back(entry);
      continue;
    }
    run_lanes(std::exchange(laned, {}));
    run_entry(*entry);
  }
  run_lanes(laned);
}

}  // namespace

void run_exit_sequence(const std::shared_ptr<AppState>& state, const async::CancellationToken& token,
                       async::Runtime& runtime, const ExitLimits& limits) {
  token.cancel();
  // Nothing the stop does waits for the network: a look-up or a connection under way (a silent
  // name server, a peer that never answers) is given up here, before the live task is awaited.
  if (auto line = net::abandoned_network_line(net::abandon_network_work()); !line.empty()) exit_log().warn("{}", line);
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
