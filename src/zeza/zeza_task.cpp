#include "zeza/zeza_task.h"

#include "async/deadline.h"
#include "base/logging.h"

#include <algorithm>
#include <exception>

namespace trovalen::zeza {

namespace asio = boost::asio;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr auto zeza_task_log = logging::logger<"trovalen_app::zeza">;

std::uint64_t to_ms(milliseconds wait) { return wait.count() < 0 ? 0 : static_cast<std::uint64_t>(wait.count()); }

}  // namespace

tiktok::SimulationRequest simulation_request(const ZezaSimulation& simulation) {
  tiktok::SimulationRequest request;
  request.viewer_id = simulation.viewer_id;
  request.viewer_nick = simulation.viewer_nick;
  request.gift_name = simulation.gift_name;
  request.gift_id = simulation.gift_id;
  request.group_id = simulation.group_id;
  request.gap_ms = simulation.gap_ms;
  request.events = simulation.events;
  request.diamonds = simulation.diamonds;
  request.count_each = simulation.count_each;
  request.streakable = simulation.streakable;
  request.finished_each = simulation.finished_each;
  return request;
}

namespace {

// What the task does next after a request or a session.
enum class Next { Idle, Connect, Retry, End };

class ZezaTaskRun {
 public:
  ZezaTaskRun(ZezaDeps deps, ZezaControlChannel control)
      : deps_(std::move(deps)), control_(std::move(control)), live_(deps_) {}

  asio::awaitable<void> run() {
    if (deps_.rules) deps_.rules->reload_rules();
    report(ZezaIdle{});
    Next next = Next::Idle;
    for (;;) {
      switch (next) {
        case Next::Idle: next = co_await idle(); break;
        case Next::Connect:
          start_connecting();
          next = co_await attempt();
          break;
        case Next::Retry: next = co_await attempt(); break;
        case Next::End: co_return;
      }
    }
  }

 private:
  void report(const ZezaStatus& status) { deps_.sink->on_zeza_status(status); }

  void reload_rules() {
    if (deps_.rules) deps_.rules->reload_rules();
  }

  // A connect request for `username`: a different account ends the live's queued jobs and
  // forgets the live already seen.
  void retarget(std::string username) {
    if (username != current_username_) {
      live_.orchestrator->stop_zeza_dispatches();
      live_.continuity = ZezaContinuity{};
    }
    target_ = std::move(username);
  }

  void start_connecting() {
    current_username_ = *target_;
    backoff_ = deps_.timings.initial_backoff;
    attempt_ = 0;
    silent_ = false;
    quiet_ = false;
  }

  Next disconnect() {
    live_.orchestrator->stop_zeza_dispatches();
    target_.reset();
    source_.reset();
    report(ZezaIdle{});
    return Next::Idle;
  }

  asio::awaitable<Next> idle() {
    std::optional<ZezaControl> request = co_await control_.receive();
    if (!request) co_return Next::End;
    if (auto* connect = std::get_if<ZezaControl::Connect>(&request->request)) {
      target_ = std::move(connect->username);
      live_.continuity = ZezaContinuity{};
      co_return Next::Connect;
    }
    if (std::holds_alternative<ZezaControl::Disconnect>(request->request)) {
      live_.orchestrator->stop_zeza_dispatches();
    } else if (std::holds_alternative<ZezaControl::ReloadRules>(request->request)) {
      reload_rules();
    } else if (auto* dispatch = std::get_if<ZezaControl::Dispatch>(&request->request)) {
      run_dispatch_batch(*deps_.sink, *live_.orchestrator, std::move(dispatch->jobs));
    } else if (auto* simulate = std::get_if<ZezaControl::Simulate>(&request->request)) {
      co_return co_await simulate_zeza(std::move(*simulate));
    }
    co_return Next::Idle;
  }

  asio::awaitable<Next> simulate_zeza(ZezaControl::Simulate simulate) {
    reload_rules();
    std::shared_ptr<tiktok::ZezaSource> source =
        deps_.simulation_factory ? deps_.simulation_factory(simulate.request)
                                 : std::make_shared<tiktok::SimulatedSource>(simulation_request(simulate.request));
    if (simulate.ack) simulate.ack->answer(SimulationAnswer::taken);
    simulate.ack.reset();
    std::string name(kSimulationSourceName);
    // The pages show that a simulation runs: the status stays idle (no connection) but says so.
    report(ZezaIdle{.simulating = true});
    SessionOutcome outcome = co_await zeza_event_hub(std::move(source), std::move(name), deps_, live_, control_);
    report(ZezaIdle{});
    if (std::holds_alternative<Shutdown>(outcome)) co_return Next::End;
    // A connect request ended the simulation: the streamer asked to go live, so it is served
    // (rather than lost while the command already told the streamer it was sent).
    if (auto* connect = std::get_if<ConnectRequested>(&outcome)) {
      target_ = std::move(connect->username);
      live_.continuity = ZezaContinuity{};
      co_return Next::Connect;
    }
    co_return Next::Idle;
  }

  asio::awaitable<Next> attempt() {
    ++attempt_;
    switch_rules_account(live_.rules_state, current_username_);
    reload_rules();
    if (!silent_ && !quiet_) report(ZezaConnecting{current_username_, attempt_});
    source_ = deps_.source_factory();
    if (!continues_zeza(live_.continuity, SteadyClock::now(), deps_.timings.continuity_window)) source_->reset_zeza();
    std::string name = current_username_;
    SessionOutcome outcome = co_await zeza_event_hub(source_, std::move(name), deps_, live_, control_);

    if (auto* connect = std::get_if<ConnectRequested>(&outcome)) {
      retarget(std::move(connect->username));
      source_.reset();
      co_return Next::Connect;
    }
    if (std::holds_alternative<DisconnectRequested>(outcome)) co_return disconnect();
    if (std::holds_alternative<Shutdown>(outcome)) co_return Next::End;

    const SessionEnded& ended = std::get<SessionEnded>(outcome);
    milliseconds wait{0};
    if (ended.healthy) {
      backoff_ = deps_.timings.initial_backoff;
      attempt_ = 0;
    }
    if (ended.offline) {
      quiet_ = false;
      backoff_ = deps_.timings.initial_backoff;
      attempt_ = 0;
      silent_ = true;
      if (!live_.continuity.waiting_since) live_.continuity.waiting_since = SteadyClock::now();
      wait = std::max(ended.retry_after.value_or(deps_.timings.offline_wait), deps_.timings.offline_wait);
      wait = std::min(wait, deps_.timings.longest_wait);
      report(ZezaWaiting{current_username_, to_ms(wait), live_.continuity.zeza_seen});
    } else {
      bool silent_reconnection = false;
      if (ended.connected && !ended.error) {
        quiet_ = true;
        silent_reconnection = ended.healthy;
      } else {
        quiet_ = false;
      }
      silent_ = false;
      wait = std::min(std::max(backoff_, ended.retry_after.value_or(milliseconds{0})), deps_.timings.longest_wait);
      if (ended.error) zeza_task_log().warn("tiktok session for @{} failed: {}", current_username_, *ended.error);
      if (silent_reconnection) {
        zeza_task_log().info("TikTok : reconnexion silencieuse à @{}", current_username_);
      } else {
        report(
            ZezaReconnecting{current_username_, to_ms(wait), ended.error, live_.continuity.zeza_seen, ended.failure});
      }
      backoff_ = std::min(backoff_ * 2, deps_.timings.max_backoff);
    }
    co_return co_await back_off(SteadyClock::now() + wait);
  }

  asio::awaitable<Next> back_off(SteadyClock::time_point deadline) {
    for (;;) {
      const SteadyClock::time_point now = SteadyClock::now();
      if (now >= deadline) break;
      auto received = co_await async::with_deadline(control_.receive(), deadline - now);
      if (!received) break;
      std::optional<ZezaControl>& request = *received;
      if (!request) co_return Next::End;
      if (auto* connect = std::get_if<ZezaControl::Connect>(&request->request)) {
        retarget(std::move(connect->username));
        source_.reset();
        co_return Next::Connect;
      }
      if (std::holds_alternative<ZezaControl::Disconnect>(request->request)) co_return disconnect();
      if (std::holds_alternative<ZezaControl::ReloadRules>(request->request)) {
        reload_rules();
      } else if (auto* dispatch = std::get_if<ZezaControl::Dispatch>(&request->request)) {
        run_dispatch_batch(*deps_.sink, *live_.orchestrator, std::move(dispatch->jobs));
      } else if (auto* simulate = std::get_if<ZezaControl::Simulate>(&request->request)) {
        if (simulate->ack) simulate->ack->answer(SimulationAnswer::reconnecting);
      }
    }
    source_.reset();
    co_return Next::Retry;
  }

  ZezaDeps deps_;
  ZezaControlChannel control_;
  ZezaLiveState live_;

  std::optional<std::string> target_;
  std::string current_username_;
  std::uint32_t attempt_ = 0;
  milliseconds backoff_{0};
  bool silent_ = false;
  bool quiet_ = false;
  std::shared_ptr<tiktok::ZezaSource> source_;
};

// Requests still waiting when the task ends are dropped, which answers their senders.
void close_for_good(const ZezaControlChannel& control) {
  control.close();
  while (control.try_receive()) {
  }
}

}  // namespace

ZezaLiveState::ZezaLiveState(const ZezaDeps& deps) : rate_limiter(deps.clock) {
  std::weak_ptr<AppEventSink> sink = deps.sink;
  reporter = [sink](const DispatchReport& report) {
    if (auto target = sink.lock()) target->emit_dispatch_result(report);
  };
  if (deps.orchestrator) orchestrator = deps.orchestrator(reporter);
  if (!orchestrator) orchestrator = unavailable_orchestrator(reporter);
}

asio::awaitable<void> zeza_task(ZezaDeps deps, ZezaControlChannel control) {
  std::exception_ptr failure;
  try {
    ZezaTaskRun run(std::move(deps), control);
    co_await run.run();
  } catch (...) {
    failure = std::current_exception();
  }
  close_for_good(control);
  if (failure) std::rethrow_exception(failure);
}

asio::awaitable<std::expected<void, std::string>> send_zeza_command(ZezaControlChannel control, ZezaControl request) {
  std::expected<void, std::string> outcome;
  const bool queued = co_await control.send(std::move(request));
  if (!queued) outcome = std::unexpected(std::string(kZezaNotStartedText));
  co_return outcome;
}

namespace {

class UnavailableOrchestrator final : public ZezaOrchestrator {
 public:
  explicit UnavailableOrchestrator(DispatchReporter reporter) : reporter_(std::move(reporter)) {}
  void submit_dispatch(DispatchJob job) override {
    DispatchReport report;
    report.ok = false;
    report.dispatch_id = std::move(job.dispatch_id);
    report.status = DispatchStatus::Rejected;
    report.message = std::string(kWorkerUnavailableText);
    report.game = std::move(job.action.game);
    report.action = std::move(job.action.action_id);
    if (reporter_) reporter_(report);
  }
  void stop_zeza_dispatches() override {}
  void record_last_dispatch(const std::string&, const DispatchReport&) override {}

 private:
  DispatchReporter reporter_;
};

}  // namespace

std::shared_ptr<ZezaOrchestrator> unavailable_orchestrator(DispatchReporter reporter) {
  return std::make_shared<UnavailableOrchestrator>(std::move(reporter));
}

}  // namespace trovalen::zeza
