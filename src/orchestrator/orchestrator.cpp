#include "orchestrator/orchestrator.h"

#include "base/logging.h"
#include "orchestrator/dispatch.h"
#include "orchestrator/game_router.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>

#include <deque>
#include <exception>
#include <optional>
#include <utility>

namespace trovalen::orchestrator {

namespace asio = boost::asio;

namespace {

constexpr auto orchestrator_log = logging::logger<"trovalen_app::orchestrator">;

using GenerationCell = async::ChangeChannel<std::uint64_t>;

// How a job's task ended: its outcome, or the description of what escaped it.
struct JobEnd {
  std::optional<DispatchOutcome> outcome;
  std::string failure;
};

void finish_with_message(GameRouter& router, const ReportSink& sink, const std::string& game, const std::string& action,
                         const std::string& dispatch_id, std::string_view message) {
  DispatchOutcome outcome{dispatch_id, std::string(message), false, DispatchStatus::Rejected};
  record_last_dispatch(router.last_dispatches(), game, outcome);
  sink(build_dispatch_report(outcome, game, action));
}

std::string describe_failure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "exception inconnue";
  }
}

// The task of one job; it owns the job for as long as the bridge may read it.
asio::awaitable<DispatchOutcome> run_job(std::shared_ptr<GameRouter> router, DispatchJob job,
                                         std::uint64_t generation) {
  std::string dispatch_id = job.dispatch_id;
  DispatchOutcome outcome =
      co_await run_dispatch(std::move(router), job, std::move(dispatch_id), job.created_at, generation);
  co_return outcome;
}

// What one game's worker owns.
struct Worker {
  std::string game;
  async::Channel<QueuedJob> queue;
  std::shared_ptr<GameRouter> router;
  std::shared_ptr<const ReportSink> sink;
  GenerationCell generation;
  GenerationCell::Subscriber subscription;
  asio::any_io_executor jobs_executor;
  // Entries taken out of the queue while a live stop was handled, in queue order.
  std::deque<QueuedJob> buffer;
};

// A worker that ends, however it ends, closes its queue, so that the next submission for the game
// finds it closed and starts a new worker.
struct QueueCloser {
  async::Channel<QueuedJob> queue;
  ~QueueCloser() { queue.close(); }
};

// The live generation now, marking it seen so that the wait for a change does not wake for it.
asio::awaitable<std::uint64_t> read_generation(Worker& worker) {
  if (worker.generation.get().version != worker.subscription.seen_version()) {
    std::optional<std::uint64_t> latest = co_await worker.subscription.changed();
    if (latest) co_return *latest;
  }
  co_return worker.generation.get().value;
}

// A live stop seen while a job runs: every waiting entry of an earlier generation that is tied to
// the live is cancelled now, in queue order; the others stay, in order. Each entry leaves the
// buffer before its report, so a report that throws leaves the buffer holding exactly the entries
// still without one.
void cancel_earlier_generations(Worker& worker, std::uint64_t current) {
  while (std::optional<QueuedJob> entry = worker.queue.try_receive()) worker.buffer.push_back(std::move(*entry));
  std::deque<QueuedJob> kept;
  try {
    while (!worker.buffer.empty()) {
      QueuedJob entry = std::move(worker.buffer.front());
      worker.buffer.pop_front();
      if (entry.generation != current && tied_to_live(entry.job)) {
        finish_job_with_message(*worker.router, *worker.sink, entry.job, kCancelledByLiveStopText);
      } else {
        kept.push_back(std::move(entry));
      }
    }
  } catch (...) {
    worker.buffer.insert(worker.buffer.begin(), std::make_move_iterator(kept.begin()),
                         std::make_move_iterator(kept.end()));
    throw;
  }
  worker.buffer = std::move(kept);
}

// The job a worker runs, from its start until its report is handed to the sink.
struct RunningJob {
  std::string action;
  std::string dispatch_id;
};

// A worker that fails ends here. Its queue closes, so the next submission for the game starts a
// new worker; the job it ran, when that job's report was not given yet, and every job it still
// held each get their one report.
void end_failed_worker(Worker& worker, const std::optional<RunningJob>& running, const std::exception_ptr& failure) {
  orchestrator_log().error("{}: le worker s'est arrêté : {}", worker.game, describe_failure(failure));
  worker.queue.close();
  const auto report = [&worker](const std::string& action, const std::string& dispatch_id) {
    try {
      finish_with_message(*worker.router, *worker.sink, worker.game, action, dispatch_id, kWorkerUnavailableText);
    } catch (...) {
      orchestrator_log().error("{}/{}: le dispatch {} n'a pas pu être rapporté : {}", worker.game, action, dispatch_id,
                               describe_failure(std::current_exception()));
    }
  };
  if (running) report(running->action, running->dispatch_id);
  for (const QueuedJob& entry : worker.buffer) report(entry.job.action.action_id, entry.job.dispatch_id);
  worker.buffer.clear();
  while (std::optional<QueuedJob> entry = worker.queue.try_receive()) {
    report(entry->job.action.action_id, entry->job.dispatch_id);
  }
}

// The two things a worker waits for while a job runs. Each stores what it took before it
// completes, so whichever loses the race never drops a value it already had.
asio::awaitable<void> take_job_end(async::Channel<JobEnd> done, std::optional<JobEnd>& out) {
  std::optional<JobEnd> end = co_await done.receive();
  out = std::move(end);
}

asio::awaitable<void> take_generation_change(GenerationCell::Subscriber& subscription,
                                             std::optional<std::optional<std::uint64_t>>& out) {
  std::optional<std::uint64_t> latest = co_await subscription.changed();
  out.emplace(latest);
}

// Runs the worker's jobs until its queue is closed and drained. Whatever escapes it (a report
// sink that throws, for instance) ends the worker; `running` names the job without a report then.
asio::awaitable<void> serve_queue(Worker& worker, std::optional<RunningJob>& running) {
  using namespace asio::experimental::awaitable_operators;
  bool generation_open = true;
  for (;;) {
    // 1. The next entry: the buffer's front, else the queue's.
    std::optional<QueuedJob> entry;
    if (!worker.buffer.empty()) {
      entry.emplace(std::move(worker.buffer.front()));
      worker.buffer.pop_front();
    } else {
      entry = co_await worker.queue.receive();
    }
    if (!entry) break;  // closed and drained

    // 2. A job queued before a live stop that is still tied to the live does not start.
    const std::uint64_t current = co_await read_generation(worker);
    if (entry->generation != current && tied_to_live(entry->job)) {
      finish_job_with_message(*worker.router, *worker.sink, entry->job, kCancelledByLiveStopText);
      continue;
    }

    // 3. The job runs in a task of its own, so that whatever escapes it reaches this worker.
    running = RunningJob{entry->job.action.action_id, entry->job.dispatch_id};
    const std::string action = running->action;
    const std::string dispatch_id = running->dispatch_id;
    async::Channel<JobEnd> done(1);
    asio::co_spawn(worker.jobs_executor, run_job(worker.router, std::move(entry->job), entry->generation),
                   [done](std::exception_ptr error, DispatchOutcome outcome) {
                     JobEnd end;
                     if (error) {
                       end.failure = describe_failure(error);
                     } else {
                       end.outcome = std::move(outcome);
                     }
                     (void)done.try_send(std::move(end));
                   });

    // 4. Wait for the job's end, handling each live stop seen meanwhile.
    std::optional<JobEnd> end;
    while (!end) {
      if (!generation_open) {
        end = co_await done.receive();
        continue;
      }
      std::optional<std::optional<std::uint64_t>> change;
      auto job_end = take_job_end(done, end);
      auto generation_change = take_generation_change(worker.subscription, change);
      co_await (std::move(job_end) || std::move(generation_change));
      if (change) {
        if (*change) {
          cancel_earlier_generations(worker, **change);
        } else {
          generation_open = false;  // the orchestrator is gone
        }
      }
    }

    // 5. to 7. The outcome, or the job's failure, reported once.
    DispatchOutcome outcome;
    if (end->outcome) {
      outcome = std::move(*end->outcome);
    } else {
      orchestrator_log().error("{}/{}: le dispatch {} a planté : {}", worker.game, action, dispatch_id, end->failure);
      outcome = DispatchOutcome{dispatch_id, std::string(kInternalErrorText), false, DispatchStatus::Rejected};
      record_last_dispatch(worker.router->last_dispatches(), worker.game, outcome);
    }
    if (!outcome.ok) {
      orchestrator_log().warn("{}/{}: {} — {}", worker.game, action, dispatch_status_log_name(outcome.status),
                              outcome.message);
    }
    DispatchReport report = build_dispatch_report(outcome, worker.game, action);
    running.reset();  // handed over below, even when the sink throws
    (*worker.sink)(report);
  }
}

asio::awaitable<void> run_game_worker(Worker worker) {
  QueueCloser closer{worker.queue};
  std::optional<RunningJob> running;
  std::exception_ptr failure;
  try {
    co_await serve_queue(worker, running);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) end_failed_worker(worker, running, failure);
}

}  // namespace

void finish_job_with_message(GameRouter& router, const ReportSink& sink, const DispatchJob& job,
                             std::string_view message) {
  finish_with_message(router, sink, job.action.game, job.action.action_id, job.dispatch_id, message);
}

Orchestrator::Orchestrator(asio::any_io_executor executor, std::shared_ptr<GameRouter> router, ReportSink sink,
                           OrchestratorOptions options)
    : executor_(std::move(executor)),
      router_(std::move(router)),
      sink_(std::make_shared<const ReportSink>(std::move(sink))),
      generation_(0),
      options_(std::move(options)) {
  if (options_.queue_capacity == 0) options_.queue_capacity = 1;
}

Orchestrator::~Orchestrator() {
  {
    std::lock_guard lock(workers_mutex_);
    for (auto& [game, entry] : workers_) entry.queue.close();
    workers_.clear();
  }
  generation_.close();
}

Orchestrator::WorkerEntry Orchestrator::start_worker(const std::string& game) {
  WorkerEntry entry{async::Channel<QueuedJob>(options_.queue_capacity), ++worker_serial_};
  Worker worker{game, entry.queue, router_, sink_, generation_, generation_.subscribe(), executor_, {}};
  asio::co_spawn(asio::make_strand(executor_), run_game_worker(std::move(worker)), [game](std::exception_ptr error) {
    if (error) orchestrator_log().error("{}: le worker s'est arrêté : {}", game, describe_failure(error));
  });
  if (options_.on_queue_created_for_testing) options_.on_queue_created_for_testing(game, entry.queue);
  return entry;
}

void Orchestrator::submit_dispatch(DispatchJob job) {
  const std::string game = job.action.game;
  QueuedJob entry{std::move(job), generation_.get().value};
  for (int attempt = 0; attempt < 2; ++attempt) {
    WorkerEntry worker = [&] {
      std::lock_guard lock(workers_mutex_);
      auto found = workers_.find(game);
      if (found == workers_.end()) found = workers_.emplace(game, start_worker(game)).first;
      return found->second;
    }();
    if (options_.before_hand_over_for_testing) options_.before_hand_over_for_testing(game, worker.queue);
    // A refused job stays here: a queue whose worker ended, even since the look-up, sends it to a
    // new worker on the next attempt.
    switch (worker.queue.try_send_from(entry)) {
      case async::SendResult::Ok: return;
      case async::SendResult::Full:
        orchestrator_log().warn("{}: file d'attente pleine, dispatch {} refusé", game, entry.job.dispatch_id);
        finish_job_with_message(*router_, *sink_, entry.job, kQueueFullText);
        return;
      case async::SendResult::Closed:
        orchestrator_log().error("{}: le worker s'est arrêté, il est relancé", game);
        forget_worker(game, worker.serial);
        break;
    }
  }
  finish_job_with_message(*router_, *sink_, entry.job, kWorkerUnavailableText);
}

void Orchestrator::forget_worker(const std::string& game, std::uint64_t serial) {
  std::lock_guard lock(workers_mutex_);
  auto found = workers_.find(game);
  if (found != workers_.end() && found->second.serial == serial) workers_.erase(found);
}

void Orchestrator::advance_zeza_generation() {
  std::uint64_t next = 0;
  {
    std::lock_guard lock(advance_mutex_);
    next = generation_.get().value + 1;
    generation_.set(next);
  }
  for (const std::shared_ptr<GameBridge>& bridge : router_->all_bridges()) bridge->on_zeza_generation(next);
}

std::uint64_t Orchestrator::zeza_generation() const { return generation_.get().value; }

}  // namespace trovalen::orchestrator
