#include "bridges/command_sequence.h"

#include "async/deadline.h"
#include "base/logging.h"
#include "base/ui_events.h"
#include "bridges/detached.h"

#include <boost/asio/this_coro.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace trovalen::bridges {

constexpr auto command_sequence_log = logging::logger<"trovalen_app::bridges">;

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

asio::awaitable<std::expected<std::string, SendError>> FailingSender::send(std::string) {
  co_return std::unexpected(SendError{message_, true});
}

std::optional<std::uint64_t> ServerBackoff::check() const {
  std::lock_guard lock(mutex_);
  if (!until_) return std::nullopt;
  auto now = Clock::now();
  if (*until_ <= now) return std::nullopt;
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*until_ - now).count();
  return static_cast<std::uint64_t>((left + 999'999'999) / 1'000'000'000);
}

void ServerBackoff::trip() {
  std::lock_guard lock(mutex_);
  until_ = Clock::now() + period_;
  reachable_ = false;
}

void ServerBackoff::clear() {
  std::lock_guard lock(mutex_);
  until_.reset();
  reachable_ = true;
}

std::optional<bool> ServerBackoff::reachable() const {
  std::lock_guard lock(mutex_);
  return reachable_;
}

orchestrator::Reachability ServerBackoff::reachability() const {
  auto r = reachable();
  if (!r) return orchestrator::Reachability::Unknown;
  return *r ? orchestrator::Reachability::Reachable : orchestrator::Reachability::Unreachable;
}

void SequenceResultEmitter::emit(const std::string& game, const DispatchOutcome& outcome) const {
  if (last_) orchestrator::record_last_dispatch(*last_, game, outcome);
  if (!ui_) return;
  boost::json::object result;
  result["ok"] = outcome.ok;
  result["id"] = outcome.dispatch_id;
  result["status"] = dispatch_status_text(outcome.status);
  result["message"] = outcome.message;
  boost::json::object payload;
  payload["game"] = game;
  payload["result"] = std::move(result);
  emit_or_log(*ui_, "sequence_result", std::move(payload), "trovalen_app::bridges");
}

SequenceHost::SequenceHost(SequenceHostConfig config_in, const async::CancellationToken& parent)
    : config(std::move(config_in)), host_token(parent.child()), live_token_(host_token.child()) {}

void SequenceHost::set_emitter(EmitterHandle emitter) {
  std::lock_guard lock(mutex_);
  emitter_ = std::move(emitter);
}

EmitterHandle SequenceHost::emitter() const {
  std::lock_guard lock(mutex_);
  return emitter_;
}

async::CancellationToken SequenceHost::token_for(std::string_view source, std::uint64_t generation) {
  if (source == kJobSourceTest || source == kJobSourceManual) return host_token;
  std::lock_guard lock(mutex_);
  if (generation < generation_) {
    async::CancellationToken stale;
    stale.cancel();
    return stale;
  }
  if (generation > generation_) {
    live_token_.cancel();
    live_token_ = host_token.child();
    generation_ = generation;
  }
  return live_token_;
}

void SequenceHost::reset_zeza(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation <= generation_) return;
  live_token_.cancel();
  live_token_ = host_token.child();
  generation_ = generation;
}

void SequenceHost::close() {
  removed = true;
  host_token.cancel();
}

std::string SequenceHost::cancellation_message() const {
  if (removed) return config.removed_message;
  if (host_token.is_cancelled()) return "action annulée (arrêt de l'application)";
  return "séquence annulée (live arrêté)";
}

std::shared_ptr<SequenceHost> new_sequence_host(SequenceHostConfig config, const async::CancellationToken& parent) {
  return std::make_shared<SequenceHost>(std::move(config), parent);
}

async::CancellationToken cancel_token_for_job(SequenceHost& host, const BridgeCall& job) {
  return host.token_for(job.event_context.source, job.generation);
}

void reset_zeza_cancellation(SequenceHost& host, std::uint64_t generation) { host.reset_zeza(generation); }

bool call_tied_to_live(const BridgeCall& call) noexcept {
  return call.event_context.source != kJobSourceTest && call.event_context.source != kJobSourceManual;
}

StepQueue::StepQueue(std::shared_ptr<const std::vector<std::string>> texts, std::vector<Line> first,
                     std::vector<Line> rest, std::uint64_t repetitions)
    : texts_(std::move(texts)), first_(std::move(first)), rest_(std::move(rest)), repetitions_(repetitions) {}

StepQueue::Step StepQueue::front() const {
  if (offset_ == 0) return Step{Kind::RepetitionStart, repetition_, {}, {}};
  const Line& line = lines_of(repetition_)[offset_ - 1];
  if (line.is_pause) return Step{Kind::Pause, repetition_, line.pause, {}};
  return Step{Kind::Command, repetition_, {}, (*texts_)[line.text]};
}

void StepQueue::pop_front() {
  if (empty()) return;
  ++offset_;
  if (offset_ > lines_of(repetition_).size()) {
    ++repetition_;
    offset_ = 0;
  }
}

std::uint64_t StepQueue::size() const noexcept {
  if (empty()) return 0;
  std::uint64_t here = lines_of(repetition_).size() + 1 - offset_;
  std::uint64_t later = repetitions_ - repetition_ - 1;
  return here + later * (rest_.size() + 1);
}

std::uint64_t StepQueue::commands_left() const noexcept {
  if (empty()) return 0;
  auto commands = [](const std::vector<Line>& lines, std::size_t from) {
    return static_cast<std::uint64_t>(std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                                                    [](const Line& l) { return !l.is_pause; }));
  };
  std::uint64_t here = commands(lines_of(repetition_), offset_ == 0 ? 0 : offset_ - 1);
  return here + (repetitions_ - repetition_ - 1) * commands(rest_, 0);
}

bool StepQueue::has_pause() const noexcept {
  auto pause = [](const std::vector<Line>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const Line& l) { return l.is_pause; });
  };
  return pause(first_) || (repetitions_ > 1 && pause(rest_));
}

std::string with_sent_suffix(std::string message, std::uint64_t sent) {
  if (sent == 0) return message;
  return fmt::format("{} (après {} commande(s) envoyée(s))", message, sent);
}

std::uint64_t repetitions_for(std::uint32_t count, bool uses_quantity) noexcept {
  if (uses_quantity) return 1;
  return std::clamp<std::uint64_t>(count, 1, kMaxRepetitions);
}

std::uint64_t whole_seconds(Duration d) noexcept {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

bool take_repetition_start(StepQueue& queue, SequenceProgress& progress) {
  std::uint64_t index = queue.front().index;
  if (index > 0 && progress.time_limit && Clock::now() - progress.started_at >= *progress.time_limit) {
    queue.clear();
    progress.truncated = true;
    return false;
  }
  progress.repetitions_started = index + 1;
  queue.pop_front();
  return true;
}

asio::awaitable<std::expected<void, StepFailure>> run_sequence_steps(CommandSender& sender, ServerBackoff& backoff,
                                                                     const ReplyJudge& judge, StepQueue& queue,
                                                                     SequenceProgress& progress, bool stop_at_pause) {
  while (!queue.empty()) {
    StepQueue::Step step = queue.front();
    switch (step.kind) {
      case StepQueue::Kind::RepetitionStart:
        if (!take_repetition_start(queue, progress)) co_return std::expected<void, StepFailure>();
        break;
      case StepQueue::Kind::Pause:
        if (stop_at_pause) co_return std::expected<void, StepFailure>();
        co_await async::internal::sleep(step.pause);
        queue.pop_front();
        break;
      case StepQueue::Kind::Command: {
        auto reply = co_await sender.send(std::string(step.text));
        if (!reply) {
          if (reply.error().refused)
            co_return std::unexpected(StepFailure{reply.error().message, DispatchStatus::Rejected});
          backoff.trip();
          co_return std::unexpected(StepFailure{reply.error().message, DispatchStatus::NotReady});
        }
        backoff.clear();
        ++progress.sent;
        if (judge) {
          if (auto reason = judge(*reply)) {
            co_return std::unexpected(
                StepFailure{fmt::format("commande refusée par le serveur : {}", *reason), DispatchStatus::Rejected});
          }
        }
        queue.pop_front();
        break;
      }
    }
  }
  co_return std::expected<void, StepFailure>();
}

namespace {

struct TailInput {
  StepQueue queue;
  std::shared_ptr<SequenceProgress> progress;
  std::optional<async::Semaphore::Permit> slot;
  async::CancellationToken job_token;
  std::shared_ptr<SequenceHost> host;
  std::shared_ptr<CommandSender> sender;
  std::shared_ptr<ServerBackoff> backoff;
  std::string action_id;
  std::string dispatch_id;
  Duration budget{};
};

asio::awaitable<void> run_sequence_tail(TailInput in) {
  const std::string& game = in.host->config.game;
  auto steps = run_sequence_steps(*in.sender, *in.backoff, in.host->config.judge_reply, in.queue, *in.progress, false);
  auto bounded = async::with_deadline(std::move(steps), in.budget);
  auto raced = co_await async::run_until_cancelled(in.job_token, std::move(bounded));
  std::optional<DispatchOutcome> outcome;
  if (in.host->host_token.is_cancelled()) {
    command_sequence_log().debug("{}/{}: séquence annulée ({})", game, in.action_id,
                                 in.host->removed ? "retiré" : "fermeture");
  } else if (!raced) {
    command_sequence_log().info("{}/{}: séquence annulée (live arrêté)", game, in.action_id);
    outcome = DispatchOutcome{in.dispatch_id, "séquence annulée (live arrêté)", false, DispatchStatus::Rejected};
  } else {
    std::optional<StepFailure> failure;
    if (!*raced) {
      failure = StepFailure{fmt::format("durée maximale de {} s dépassée", whole_seconds(in.host->max_duration)),
                            DispatchStatus::Rejected};
    } else if (!**raced) {
      failure = (**raced).error();
    }
    if (failure) {
      command_sequence_log().warn("{}/{}: séquence interrompue : {}", game, in.action_id, failure->message);
      outcome = DispatchOutcome{in.dispatch_id, fmt::format("séquence interrompue : {}", failure->message), false,
                                failure->status};
    } else {
      outcome = DispatchOutcome{in.dispatch_id, "séquence terminée", true, DispatchStatus::Applied};
    }
  }
  if (outcome) {
    if (auto emitter = in.host->emitter()) emitter->emit(game, *outcome);
  }
  in.slot.reset();
}

}  // namespace

asio::awaitable<DispatchOutcome> run_command_sequence(CommandSequenceInput in) {
  SequenceHost& host = *in.host;
  const std::string& id = in.job.dispatch_id;
  if (in.job_token.is_cancelled())
    co_return DispatchOutcome{id, host.cancellation_message(), false, DispatchStatus::Rejected};
  if (auto left = in.backoff->check()) {
    co_return DispatchOutcome{id,
                              fmt::format("{} injoignable (nouvel essai dans {} s)", host.config.server_label, *left),
                              false, DispatchStatus::NotReady};
  }
  const std::uint64_t repetitions = repetitions_for(in.job.count, in.uses_quantity);
  // The pause stands before every command but the very first, so it also separates repetitions.
  const bool pauses = in.pause > Duration::zero();
  std::vector<StepQueue::Line> first;
  std::vector<StepQueue::Line> rest;
  for (std::size_t i = 0; i < in.commands.size(); ++i) {
    if (pauses && i > 0) first.push_back({true, in.pause, 0});
    if (pauses) rest.push_back({true, in.pause, 0});
    first.push_back({false, {}, i});
    rest.push_back({false, {}, i});
  }
  auto texts = std::make_shared<const std::vector<std::string>>(std::move(in.commands));
  StepQueue queue(texts, std::move(first), std::move(rest), repetitions);

  auto progress = std::make_shared<SequenceProgress>();
  std::optional<async::Semaphore::Permit> slot;
  if (!queue.has_pause()) {
    progress->time_limit = std::chrono::seconds(10);
  } else if (call_tied_to_live(in.job)) {
    slot = host.slots.try_acquire();
    if (!slot) co_return DispatchOutcome{id, host.config.busy_message, false, DispatchStatus::Rejected};
  }
  progress->started_at = Clock::now();

  auto steps = run_sequence_steps(*in.sender, *in.backoff, host.config.judge_reply, queue, *progress, true);
  auto result = co_await async::run_until_cancelled(in.job_token, std::move(steps));
  if (!result) {
    std::string message = host.cancellation_message();
    command_sequence_log().info("{}/{}: {}", host.config.game, in.job.action_id, message);
    co_return DispatchOutcome{id, std::move(message), false, DispatchStatus::Rejected};
  }
  if (!*result) {
    co_return DispatchOutcome{id, with_sent_suffix(result->error().message, progress->sent), false,
                              result->error().status};
  }
  if (queue.empty()) {
    std::string message;
    if (progress->truncated) {
      // Cut short: a failure that says how far it went, never applied.
      co_return DispatchOutcome{
          id, fmt::format("interrompu après {}/{} répétitions", progress->repetitions_started, repetitions), false,
          DispatchStatus::Rejected};
    }
    if (!in.uses_quantity && in.job.count > kMaxRepetitions) {
      message = fmt::format("limité à {} répétitions", repetitions);
    }
    co_return DispatchOutcome{id, std::move(message), true, DispatchStatus::Applied};
  }
  const std::uint64_t commands_left = queue.commands_left();
  auto elapsed = Clock::now() - progress->started_at;
  TailInput tail{std::move(queue),
                 progress,
                 std::move(slot),
                 in.job_token,
                 in.host,
                 in.sender,
                 in.backoff,
                 in.job.action_id,
                 id,
                 elapsed >= host.max_duration ? Duration::zero() : host.max_duration - elapsed};
  auto executor = co_await asio::this_coro::executor;
  spawn_detached(executor, run_sequence_tail(std::move(tail)));
  co_return DispatchOutcome{id, fmt::format("séquence en cours ({} commande(s) restante(s))", commands_left), true,
                            DispatchStatus::Queued};
}

}  // namespace trovalen::bridges
