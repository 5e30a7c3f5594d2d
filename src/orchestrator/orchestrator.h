// The action orchestrator: one bounded queue and one worker per game, so each game's actions run
// strictly one after another while games run side by side, and every job handed to it ends with
// exactly one report.
#pragma once

#include "async/change_channel.h"
#include "async/channel.h"
#include "orchestrator/dispatch_records.h"

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trovalen::orchestrator {

class GameRouter;

// Receives each report; called from the submitting task and from the workers, at the same time.
using ReportSink = std::function<void(const DispatchReport&)>;

// The orchestrator's own refusals (ok false, status rejected).
inline constexpr std::string_view kQueueFullText = "file d'attente pleine";
inline constexpr std::string_view kWorkerUnavailableText = "worker indisponible";
inline constexpr std::string_view kCancelledByLiveStopText = "annulé (live arrêté)";
inline constexpr std::string_view kInternalErrorText = "erreur interne";

// One entry of a game's queue: the job and the live generation it was submitted under.
struct QueuedJob {
  DispatchJob job;
  std::uint64_t generation = 0;
};

struct OrchestratorOptions {
  std::size_t queue_capacity = 4096;  // per game; at least 1
  // Called with each new game queue right after it is made (tests close it to play a worker
  // that has ended).
  std::function<void(const std::string& game, const async::Channel<QueuedJob>& queue)> on_queue_created_for_testing;
  // Called with the game's queue after it was looked up and before the job is put into it (tests
  // close it there to play a worker that ends in between).
  std::function<void(const std::string& game, const async::Channel<QueuedJob>& queue)> before_hand_over_for_testing;
};

// Ends a job without running it: records {dispatch id, message, not ok, rejected} as the game's
// last dispatch and gives its report to the sink.
void finish_job_with_message(GameRouter& router, const ReportSink& sink, const DispatchJob& job,
                             std::string_view message);

class Orchestrator {
 public:
  // Workers and jobs run as tasks on `executor`.
  Orchestrator(boost::asio::any_io_executor executor, std::shared_ptr<GameRouter> router, ReportSink sink,
               OrchestratorOptions options = {});
  // Closes every queue and the live generation: each worker still runs what it holds (each job
  // compared with the last generation), reports it, and ends.
  ~Orchestrator();
  Orchestrator(const Orchestrator&) = delete;
  Orchestrator& operator=(const Orchestrator&) = delete;

  // Hands the job to its game's worker, starting one when needed. Never waits: a job that cannot
  // be queued is reported at once.
  void submit_dispatch(DispatchJob job);

  // Ends the current live generation: jobs tied to the live that still wait in the queues are
  // reported cancelled (a running job finishes), and every bridge hears of the new generation.
  void advance_zeza_generation();

  [[nodiscard]] std::uint64_t zeza_generation() const;
  const std::shared_ptr<GameRouter>& router() const { return router_; }

 private:
  // A game's queue, with the number of the worker that reads it.
  struct WorkerEntry {
    async::Channel<QueuedJob> queue{1};
    std::uint64_t serial = 0;
  };

  WorkerEntry start_worker(const std::string& game);  // under workers_mutex_
  // Drops the game's entry when it is still the worker numbered `serial`.
  void forget_worker(const std::string& game, std::uint64_t serial);

  boost::asio::any_io_executor executor_;
  std::shared_ptr<GameRouter> router_;
  std::shared_ptr<const ReportSink> sink_;
  async::ChangeChannel<std::uint64_t> generation_;
  std::mutex advance_mutex_;  // one advance at a time, so none is lost
  OrchestratorOptions options_;
  std::mutex workers_mutex_;
  std::unordered_map<std::string, WorkerEntry> workers_;
  std::uint64_t worker_serial_ = 0;
};

}  // namespace trovalen::orchestrator
