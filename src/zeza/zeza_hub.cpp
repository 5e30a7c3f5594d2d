#include "async/cancellation_token.h"
#include "base/logging.h"
#include "zeza/zeza_task.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include <exception>
#include <random>
#include <vector>

namespace trovalen::zeza {

namespace asio = boost::asio;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr auto zeza_log = logging::logger<"trovalen_app::zeza">;

constexpr auto orchestrator_log = logging::logger<"trovalen_app::orchestrator">;

constexpr std::string_view kRateLimitText = "limite de débit atteinte";

// What the source job left when it ended: written before the buffer closes, read by the hub
// only after it saw the buffer closed.
struct SourceJob {
  std::optional<std::string> error;
  std::optional<net::NetworkFailure> failure;
  std::optional<std::chrono::milliseconds> retry_after;
  bool offline = false;
};

asio::awaitable<void> run_source_job(std::shared_ptr<tiktok::ZezaSource> source, std::string name,
                                     tiktok::ZezaChannel buffer, async::CancellationToken stop,
                                     std::shared_ptr<SourceJob> job) {
  try {
    auto result = co_await async::run_until_cancelled(stop, source->connect(std::move(name), buffer));
    if (result && !*result) {
      const tiktok::AdapterError& error = result->error();
      job->error = error.text();
      job->failure = error.network_failure();
      if (const tiktok::RetryLater* retry = error.retry_later()) {
        job->retry_after = retry->after;
        job->offline = retry->offline;
      }
    }
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "erreur inconnue de la source";
  }
  buffer.close();
}

// One thing the hub waits for: a control request (none: the channel closed) or a buffer entry
// (none: the buffer closed and is empty).
struct ControlReady {
  std::optional<ZezaControl> request;
};
struct BufferReady {
  std::optional<ZezaItem> item;
};
using Ready = std::variant<ControlReady, BufferReady>;

std::optional<Ready> poll_control(const ZezaControlChannel& control) {
  if (auto request = control.try_receive()) return Ready(ControlReady{std::move(request)});
  if (control.is_closed() && control.size() == 0) return Ready(ControlReady{});
  return std::nullopt;
}

std::optional<Ready> poll_buffer(const tiktok::ZezaChannel& buffer) {
  if (auto item = buffer.try_receive()) return Ready(BufferReady{std::move(item)});
  if (buffer.is_closed() && buffer.size() == 0) return Ready(BufferReady{});
  return std::nullopt;
}

// A session of the hub: the per-session state and the steps for one event.
class Session {
 public:
  Session(std::shared_ptr<tiktok::ZezaSource> source, std::string name, const ZezaDeps& deps, ZezaLiveState& live,
          const ZezaControlChannel& control)
      : source_(std::move(source)),
        name_(std::move(name)),
        deps_(deps),
        live_(live),
        control_(control),
        buffer_(kSessionBufferCapacity),
        job_(std::make_shared<SourceJob>()),
        random_(std::random_device{}()) {}

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Ending the session drops the source job (its connection closes) and the buffer.
  ~Session() {
    stop_.cancel();
    buffer_.close();
  }

  asio::awaitable<SessionOutcome> run() {
    const auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor, run_source_job(source_, name_, buffer_, stop_, job_), asio::detached);
    for (;;) {
      Ready ready = co_await next();
      if (auto* control = std::get_if<ControlReady>(&ready)) {
        if (auto outcome = on_control(std::move(control->request))) co_return std::move(*outcome);
        continue;
      }
      auto& entry = std::get<BufferReady>(ready);
      if (!entry.item) co_return ended();
      if (auto outcome = on_event(entry.item->event, entry.item->group_id)) co_return std::move(*outcome);
    }
  }

 private:
  // The next control request or buffer entry. Neither side has priority: the side looked at
  // first is drawn each time.
  asio::awaitable<Ready> next() {
    for (;;) {
      const bool control_first = (random_() & 1U) != 0;
      std::optional<Ready> ready = control_first ? poll_control(control_) : poll_buffer(buffer_);
      if (!ready) ready = control_first ? poll_buffer(buffer_) : poll_control(control_);
      if (ready) co_return std::move(*ready);
      // Nothing yet: one wait that either side ends, then another look.
      co_await async::wait_for_either(control_, buffer_);
    }
  }

  std::optional<SessionOutcome> on_control(std::optional<ZezaControl> request) {
    if (!request) return SessionOutcome(Shutdown{});
    return std::visit(
        [&](auto& r) -> std::optional<SessionOutcome> {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, ZezaControl::Connect>) {
            return SessionOutcome(ConnectRequested{std::move(r.username)});
          } else if constexpr (std::is_same_v<R, ZezaControl::Disconnect>) {
            return SessionOutcome(DisconnectRequested{});
          } else if constexpr (std::is_same_v<R, ZezaControl::ReloadRules>) {
            if (deps_.rules) deps_.rules->reload_rules();
            return std::nullopt;
          } else if constexpr (std::is_same_v<R, ZezaControl::Dispatch>) {
            run_dispatch_batch(*deps_.sink, *live_.orchestrator, std::move(r.jobs));
            return std::nullopt;
          } else {
            // A simulation never starts while a session runs; its sender is told which.
            if (r.ack) {
              r.ack->answer(name_ == kSimulationSourceName ? SimulationAnswer::simulation_running
                                                           : SimulationAnswer::live_running);
            }
            return std::nullopt;
          }
        },
        request->request);
  }

  bool healthy(SteadyClock::time_point now) const {
    return connected_at_ && (event_seen_ || now - *connected_at_ >= deps_.timings.healthy_after);
  }

  SessionOutcome ended() const {
    SessionEnded out;
    out.error = job_->error;
    out.failure = job_->failure;
    out.retry_after = job_->retry_after;
    out.offline = job_->offline;
    out.connected = connected_at_.has_value();
    out.healthy = healthy(SteadyClock::now());
    return out;
  }

  void report_losses(SteadyClock::time_point now) {
    const std::uint64_t lost = source_->lost_events();
    if (lost <= reported_losses_) return;
    if (last_loss_report_ && now - *last_loss_report_ < deps_.timings.loss_report_spacing) return;
    const std::uint64_t n = lost - reported_losses_;
    zeza_log().warn("{} TikTok event(s) lost (source buffer full)", n);
    deps_.sink->emit_zeza_warning(fmt::format(
        "{} événement(s) TikTok perdu(s) : trop d'événements à la fois, certaines actions n'ont pas été déclenchées.",
        n));
    reported_losses_ = lost;
    last_loss_report_ = now;
  }

  void track_continuity(const ZezaEvent& event, SteadyClock::time_point now) {
    ZezaContinuity& continuity = live_.continuity;
    if (connected_at_) {
      continuity.last_seen_at = now;
      return;
    }
    if (!event.kind.is<ZezaEventKind::Connected>()) return;
    if (!continues_zeza(continuity, now, deps_.timings.continuity_window)) {
      reset_rules_zeza_state(live_.rules_state, name_);
      deps_.sink->on_new_zeza_session(name_);
    }
    continuity.zeza_seen = true;
    continuity.waiting_since.reset();
    continuity.last_seen_at = now;
  }

  std::optional<SessionOutcome> on_event(const ZezaEvent& event, std::uint64_t combo_key) {
    // 1. Duplicates.
    if (event.source_id && !live_.deduplicator.admit(*event.source_id, deps_.clock->now_ms())) return std::nullopt;
    const SteadyClock::time_point now = SteadyClock::now();
    // 2. Losses at the source.
    report_losses(now);
    // 3. Whether this connection continues the live.
    track_continuity(event, now);
    // 4. Rules.
    const bool disconnected = event.kind.is<ZezaEventKind::Disconnected>();
    RulesVerdict verdict;
    if (!disconnected && deps_.rules) verdict = deps_.rules->evaluate_rules(live_.rules_state, event, combo_key);
    // 5. Dispatch ids and the limit.
    std::vector<std::variant<DispatchJob, DispatchReport>> work;
    std::vector<bool> not_dispatched(verdict.matches.size(), false);
    for (std::size_t k = 0; k < verdict.matches.size(); ++k) {
      RuleMatch& match = verdict.matches[k];
      std::string id = make_dispatch_id(event.source_id, k);
      switch (live_.rate_limiter.admit(id)) {
        case RateDecision::Accepted: {
          DispatchJob job;
          job.context = std::move(match.context);
          job.action = std::move(match.action);
          job.count = match.count;
          job.dispatch_id = std::move(id);
          job.created_at = event.ts > 0 ? static_cast<std::uint64_t>(event.ts) : 0;
          work.emplace_back(std::move(job));
          break;
        }
        case RateDecision::Remembered: not_dispatched[k] = true; break;
        case RateDecision::Refused: {
          not_dispatched[k] = true;
          DispatchReport report;
          report.ok = false;
          report.dispatch_id = std::move(id);
          report.status = DispatchStatus::Rejected;
          report.message = std::string(kRateLimitText);
          report.game = match.action.game;
          report.action = match.action.action_id;
          work.emplace_back(std::move(report));
          break;
        }
      }
    }
    // 6. The refusal warning, at most once per 5 s.
    if (auto refused = live_.rate_limiter.take_refusal_warning()) {
      orchestrator_log().warn("zeza rate limit reached: {} dispatch(es) refused", *refused);
    }
    // 7. Rule sounds, unless every action of the rule stayed behind.
    if (deps_.queue_rule_sound) {
      for (const FiredRuleSound& fired : verdict.sounds) {
        bool play = fired.first_action >= fired.end_action;
        for (std::size_t k = fired.first_action; !play && k < fired.end_action && k < not_dispatched.size(); ++k) {
          play = !not_dispatched[k];
        }
        if (play) deps_.queue_rule_sound(fired.sound);
      }
    }
    // 8. The sink.
    deps_.sink->on_zeza_event(event);
    std::optional<SessionOutcome> outcome;
    if (event.kind.is<ZezaEventKind::Connected>()) {
      if (!connected_at_) connected_at_ = now;
      deps_.sink->on_zeza_status(ZezaConnected{name_});
    } else if (disconnected) {
      SessionEnded end;
      end.connected = connected_at_.has_value();
      end.healthy = healthy(now);
      outcome = SessionOutcome(std::move(end));
    } else if (connected_at_) {
      event_seen_ = true;
    }
    // 9. The jobs and the refusals, in order.
    for (auto& entry : work) {
      if (auto* job = std::get_if<DispatchJob>(&entry)) {
        deps_.sink->emit_overlay_event(*job);
        live_.orchestrator->submit_dispatch(std::move(*job));
      } else {
        const auto& report = std::get<DispatchReport>(entry);
        live_.orchestrator->record_last_dispatch(report.game.value_or(std::string()), report);
        live_.reporter(report);
      }
    }
    return outcome;
  }

  std::shared_ptr<tiktok::ZezaSource> source_;
  std::string name_;
  const ZezaDeps& deps_;
  ZezaLiveState& live_;
  const ZezaControlChannel& control_;
  tiktok::ZezaChannel buffer_;
  async::CancellationToken stop_;
  std::shared_ptr<SourceJob> job_;
  std::minstd_rand random_;

  std::optional<SteadyClock::time_point> connected_at_;
  bool event_seen_ = false;
  std::uint64_t reported_losses_ = 0;
  std::optional<SteadyClock::time_point> last_loss_report_;
};

}  // namespace

bool continues_zeza(const ZezaContinuity& continuity, SteadyClock::time_point now, std::chrono::milliseconds window) {
  if (!continuity.zeza_seen) return false;
  if (!continuity.waiting_since) return true;
  return continuity.last_seen_at && now - *continuity.last_seen_at < window;
}

void run_dispatch_batch(AppEventSink& sink, ZezaOrchestrator& orchestrator, std::vector<DispatchJob> jobs) {
  for (DispatchJob& job : jobs) {
    sink.emit_overlay_event(job);
    orchestrator.submit_dispatch(std::move(job));
  }
}

asio::awaitable<SessionOutcome> zeza_event_hub(std::shared_ptr<tiktok::ZezaSource> source, std::string source_name,
                                               const ZezaDeps& deps, ZezaLiveState& live,
                                               const ZezaControlChannel& control) {
  Session session(std::move(source), std::move(source_name), deps, live, control);
  co_return co_await session.run();
}

}  // namespace trovalen::zeza
