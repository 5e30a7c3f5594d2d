// Timed series of console commands sent to a game server, and what every game bridge shares to
// run work in the background: the per-game sequence host (slots, cancellation by live, removal and
// exit), the back-off after an unreachable server, the step queue, and the emitter that reports
// the end of background work as `sequence_result`.
#pragma once

#include "async/cancellation_token.h"
#include "async/semaphore.h"
#include "orchestrator/dispatch_records.h"
#include "orchestrator/game_router.h"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class UiEvents;
}

namespace trovalen::bridges {

using orchestrator::BridgeCall;
using orchestrator::DispatchOutcome;
using Duration = std::chrono::steady_clock::duration;

// A failure of one command sent to a game server. `refused`: trying again would not cure it (an
// invalid command, a refused password); false: the server could not be reached or did not answer.
struct SendError {
  std::string message;
  bool refused = false;
};

// A connection to a game server that runs one console command and answers its reply text.
class CommandSender {
 public:
  virtual ~CommandSender() = default;
  virtual boost::asio::awaitable<std::expected<std::string, SendError>> send(std::string command) = 0;
};

// Answers every command with one message, refused: for a game whose settings give no client.
class FailingSender final : public CommandSender {
 public:
  explicit FailingSender(std::string message) : message_(std::move(message)) {}
  boost::asio::awaitable<std::expected<std::string, SendError>> send(std::string command) override;

 private:
  std::string message_;
};

// Fail-fast state of one server link: after a connection failure the game's new actions are
// refused for `period` instead of waiting on a server that is down. Thread-safe; the lock is held
// only to read or update.
class ServerBackoff {
 public:
  explicit ServerBackoff(Duration period = std::chrono::seconds(5)) : period_(period) {}

  // None when the server may be tried; otherwise the whole seconds left, rounded up.
  [[nodiscard]] std::optional<std::uint64_t> check() const;
  // A connection failed: refuse for `period`, unreachable.
  void trip();
  // The server answered: no refusal, reachable.
  void clear();
  // Not yet known, true or false.
  [[nodiscard]] std::optional<bool> reachable() const;
  [[nodiscard]] orchestrator::Reachability reachability() const;

 private:
  Duration period_;
  mutable std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> until_;
  std::optional<bool> reachable_;
};

// Reports the end of background work: records it as the game's last outcome, then emits
// `sequence_result` {game, result {ok, id, status, message}}; a failed emission is only logged.
class SequenceResultEmitter {
 public:
  SequenceResultEmitter(UiEvents* ui, std::shared_ptr<orchestrator::LastDispatches> last)
      : ui_(ui), last_(std::move(last)) {}
  void emit(const std::string& game, const DispatchOutcome& outcome) const;

 private:
  UiEvents* ui_;
  std::shared_ptr<orchestrator::LastDispatches> last_;
};

using EmitterHandle = std::shared_ptr<const SequenceResultEmitter>;

// A refusal reason for a server's reply, or none when the reply is accepted.
using ReplyJudge = std::function<std::optional<std::string>(const std::string& reply)>;

// The texts with which a game's transport configures its host.
struct SequenceHostConfig {
  std::string game;
  std::string busy_message;     // all slots taken
  std::string server_label;     // "{label} injoignable (nouvel essai dans {} s)"
  std::string removed_message;  // an action cancelled because the game was removed
  ReplyJudge judge_reply;       // none: every reply is accepted
};

// One game transport's background work: its cancellation tree (the host's token under the
// parent's, the current live's token under the host's), its slots for sequences with pauses,
// whether the game was removed, and where results go.
class SequenceHost {
 public:
  SequenceHost(SequenceHostConfig config, const async::CancellationToken& parent);

  const SequenceHostConfig config;
  const Duration max_duration = std::chrono::seconds(600);
  const async::CancellationToken host_token;
  const async::Semaphore slots{4};
  std::atomic<bool> removed{false};

  void set_emitter(EmitterHandle emitter);
  [[nodiscard]] EmitterHandle emitter() const;

  // The job's token: the host's own for "test" and "manual" jobs; for live jobs the token of
  // their live generation (already cancelled for an older one; a newer one replaces the live).
  [[nodiscard]] async::CancellationToken token_for(std::string_view source, std::uint64_t generation);
  // A newer live generation cancels the live-bound work and installs a new live token.
  void reset_zeza(std::uint64_t generation);
  // Marks the game removed and cancels everything it runs.
  void close();

  // Why a job of this host was cancelled: the game removed, the application closing, or the live.
  [[nodiscard]] std::string cancellation_message() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;
  async::CancellationToken live_token_;
  EmitterHandle emitter_;
};

[[nodiscard]] std::shared_ptr<SequenceHost> new_sequence_host(SequenceHostConfig config,
                                                              const async::CancellationToken& parent);
[[nodiscard]] async::CancellationToken cancel_token_for_job(SequenceHost& host, const BridgeCall& job);
void reset_zeza_cancellation(SequenceHost& host, std::uint64_t generation);

// Whether a job is tied to the live: its source is neither "test" nor "manual".
[[nodiscard]] bool call_tied_to_live(const BridgeCall& call) noexcept;

// The steps of one sequence, expanded as they are taken: each repetition begins with a
// repetition start, then its lines in order (pauses and commands, commands naming a text of the
// shared list), so that a repetition count of 100,000 costs no copy of any command text.
class StepQueue {
 public:
  struct Line {
    bool is_pause = false;
    Duration pause{};
    std::size_t text = 0;  // index in the texts, for a command
  };
  enum class Kind { RepetitionStart, Pause, Command };
  struct Step {
    Kind kind = Kind::RepetitionStart;
    std::uint64_t index = 0;  // repetition index of a start
    Duration pause{};
    std::string_view text;
  };

  StepQueue() = default;
  // `first` is the first repetition's lines, `rest` every later repetition's.
  StepQueue(std::shared_ptr<const std::vector<std::string>> texts, std::vector<Line> first, std::vector<Line> rest,
            std::uint64_t repetitions);

  [[nodiscard]] bool empty() const noexcept { return repetition_ >= repetitions_; }
  [[nodiscard]] Step front() const;
  void pop_front();
  void clear() noexcept { repetition_ = repetitions_; }
  // Entries left (starts, pauses and commands alike), and commands left.
  [[nodiscard]] std::uint64_t size() const noexcept;
  [[nodiscard]] std::uint64_t commands_left() const noexcept;
  [[nodiscard]] bool has_pause() const noexcept;

 private:
  const std::vector<Line>& lines_of(std::uint64_t repetition) const { return repetition == 0 ? first_ : rest_; }

  std::shared_ptr<const std::vector<std::string>> texts_;
  std::vector<Line> first_;
  std::vector<Line> rest_;
  std::uint64_t repetitions_ = 0;
  std::uint64_t repetition_ = 0;
  std::size_t offset_ = 0;  // 0: the repetition's start; k: its line k - 1
};

// How far one sequence got; shared by its foreground and background stretches.
struct SequenceProgress {
  std::chrono::steady_clock::time_point started_at{};
  std::optional<Duration> time_limit;
  std::uint64_t sent = 0;
  std::uint64_t repetitions_started = 0;
  bool truncated = false;
};

// Takes the repetition start at the front of the queue: false (every step dropped, `truncated`
// set) when a repetition other than the first would start after the time limit.
bool take_repetition_start(StepQueue& queue, SequenceProgress& progress);

// A failure of the steps: the message and the status the sequence ends with.
struct StepFailure {
  std::string message;
  DispatchStatus status = DispatchStatus::Rejected;
};

// One action's list of commands for run_command_sequence.
struct CommandSequenceInput {
  Duration pause{};
  std::shared_ptr<SequenceHost> host;
  BridgeCall job;
  async::CancellationToken job_token;
  std::shared_ptr<CommandSender> sender;
  std::shared_ptr<ServerBackoff> backoff;
  std::vector<std::string> commands;  // rendered
  bool uses_quantity = false;         // a template held {quantite}: the list runs once
};

// Runs the steps from the front of the queue through the sender, judging each reply.
boost::asio::awaitable<std::expected<void, StepFailure>> run_sequence_steps(CommandSender& sender,
                                                                            ServerBackoff& backoff,
                                                                            const ReplyJudge& judge, StepQueue& queue,
                                                                            SequenceProgress& progress,
                                                                            bool stop_at_pause);

// Sends an action's commands to its server: repeated by the quantity (at most 100,000), the pause
// between commands, up to the first pause in the foreground and the rest in a background task
// (reported through the host's emitter). The outcome of the foreground stretch.
boost::asio::awaitable<DispatchOutcome> run_command_sequence(CommandSequenceInput input);

// "{} (après {} commande(s) envoyée(s))" when `sent` is above 0, else the message.
[[nodiscard]] std::string with_sent_suffix(std::string message, std::uint64_t sent);

// Repetitions of an action: 1 when it uses the quantity, else the quantity (0 counts as 1) at
// most 100,000.
inline constexpr std::uint64_t kMaxRepetitions = 100000;
[[nodiscard]] std::uint64_t repetitions_for(std::uint32_t count, bool uses_quantity) noexcept;

// Whole seconds of a duration, for messages.
[[nodiscard]] std::uint64_t whole_seconds(Duration d) noexcept;

}  // namespace trovalen::bridges
