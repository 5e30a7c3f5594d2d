#include "bridges/rcon_bridge.h"

#include "async/deadline.h"
#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "base/text.h"
#include "bridges/detached.h"
#include "bridges/internal/utf8.h"
#include "bridges/mod_values.h"
#include "bridges/rcon_client.h"
#include "catalog/paths.h"
#include "catalog/render.h"
#include "catalog/validation.h"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace trovalen::bridges {

constexpr auto rcon_bridge_log = logging::logger<"trovalen_app::bridges::rcon">;

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

bool rcon_name_char(char32_t c) {
  auto u = static_cast<UChar32>(c);
  return u_isUAlphabetic(u) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE || c == '-' || c == '.' ||
         c == '_';
}

std::string keep_rcon_chars(std::string_view text, std::size_t limit, bool colon) {
  std::string out;
  std::size_t kept = 0;
  internal::for_each_code_point(text, [&](char32_t c, std::string_view bytes) {
    if (kept == limit) return false;
    if (rcon_name_char(c) || (colon && c == ':')) {
      if (c == 0xFFFD) return true;
      out.append(bytes);
      ++kept;
    }
    return true;
  });
  return out;
}

// What the placeholders of one dispatch resolve against; the first value error is kept.
struct RconContext {
  const RconPlan& plan;
  const BridgeCall& job;
  std::optional<std::string> error;
};

std::string resolve_rcon_placeholder(RconContext& ctx, std::string_view name) {
  const auto& job = ctx.job;
  if (name == "count") return std::to_string(std::clamp<std::uint32_t>(job.count, 1, 1'000'000'000));
  if (name == "username" || name == "playername") return clean_rcon_name(job.event_context.nick, "viewer");
  if (name == "giftname") return clean_rcon_name(job.event_context.gift_name.value_or(""), "cadeau");
  auto fail = [&] {
    if (!ctx.error) ctx.error = fmt::format("paramètre {} invalide", name);
    return std::string();
  };
  const catalog::ParamDef* def = find_param(ctx.plan.action.params, name);
  if (!def) return fail();
  auto text = param_value_text(ctx.plan.action.params, job.params, job.count, name);
  if (!text) {
    if (!ctx.error) ctx.error = text.error();
    return std::string();
  }
  switch (def->kind) {
    case catalog::ParamKind::string: return clean_rcon_text(*text);
    case catalog::ParamKind::choice: {
      bool listed = std::any_of(def->choices.begin(), def->choices.end(),
                                [&](const catalog::Choice& c) { return c.value == *text; });
      if (!listed) return fail();
      return clean_rcon_text(*text);
    }
    case catalog::ParamKind::int_:
    case catalog::ParamKind::float_: break;
  }
  auto number = parse_number_text(*text);
  if (!number || !std::isfinite(*number)) return fail();
  double v = *number;
  bool integer = def->kind == catalog::ParamKind::int_;
  if (integer) v = std::round(v);
  if (def->min) v = std::max(v, *def->min);
  if (def->max) v = std::min(v, *def->max);
  if (integer) v = std::round(v);
  return plain_number_text(v);
}

std::expected<std::string, std::string> prepare_rcon_command(std::string_view line, RconContext& ctx) {
  auto resolve = [&](std::string_view name) { return resolve_rcon_placeholder(ctx, name); };
  std::string filled = catalog::render_placeholders(line, resolve);
  if (ctx.error) return std::unexpected(*ctx.error);
  std::string_view text = trim_white_space(filled);
  while (text.starts_with('/')) text.remove_prefix(1);
  text = trim_white_space(text);
  if (text.empty() || has_control_char(text)) return std::unexpected(std::string("commande RCON invalide"));
  if (text.size() > kRconMaxBody) return std::unexpected(std::string("commande RCON trop longue"));
  return std::string(text);
}

bool refused_by_server(std::string_view reply) {
  std::string start;
  for (char c : reply) {
    if (start.empty() && std::isspace(static_cast<unsigned char>(c))) continue;
    start += ascii_lower(c);
    if (start.size() >= 29) break;
  }
  return start.starts_with("unknown or incomplete command") || start.starts_with("unknown command");
}

asio::awaitable<std::expected<void, StepFailure>> run_rcon_steps(tcp::socket& connection, StepQueue& queue,
                                                                 SequenceProgress& progress, bool stop_at_pause,
                                                                 RconTimeout step_timeout) {
  while (!queue.empty()) {
    StepQueue::Step step = queue.front();
    if (step.kind == StepQueue::Kind::RepetitionStart) {
      if (!take_repetition_start(queue, progress)) co_return std::expected<void, StepFailure>();
      continue;
    }
    if (step.kind == StepQueue::Kind::Pause) {
      if (stop_at_pause) co_return std::expected<void, StepFailure>();
      co_await async::internal::sleep(step.pause);
      queue.pop_front();
      continue;
    }
    RunOutcome outcome = co_await rcon_run_command(connection, step.text, step_timeout);
    if (outcome.kind != RunOutcome::Kind::Replied) {
      co_return std::unexpected(StepFailure{outcome.failure.message, outcome.failure.kind == RconFailureKind::Protocol
                                                                         ? DispatchStatus::Rejected
                                                                         : DispatchStatus::NotReady});
    }
    ++progress.sent;
    if (refused_by_server(outcome.reply.text)) {
      co_return std::unexpected(
          StepFailure{fmt::format("commande refusée par le serveur: {}",
                                  trim_white_space(first_chars(trim_white_space(outcome.reply.text), 120))),
                      DispatchStatus::Rejected});
    }
    queue.pop_front();
    if (!outcome.reply.complete) {
      bool commands_left = queue.commands_left() > 0;
      queue.clear();
      if (commands_left) {
        co_return std::unexpected(StepFailure{
            "réponse RCON incomplète : connexion fermée, commandes suivantes non envoyées", DispatchStatus::NotReady});
      }
    }
  }
  co_return std::expected<void, StepFailure>();
}

// Clears the game's running flag when the sequence it marks ends, wherever that is.
struct RunningFlag {
  std::shared_ptr<std::atomic<bool>> flag;
  RunningFlag() = default;
  explicit RunningFlag(std::shared_ptr<std::atomic<bool>> f) : flag(std::move(f)) {}
  RunningFlag(RunningFlag&& other) noexcept : flag(std::move(other.flag)) {}
  RunningFlag& operator=(RunningFlag&&) = delete;
  ~RunningFlag() {
    if (flag) flag->store(false);
  }
};

struct RconTail {
  tcp::socket connection;
  StepQueue queue;
  std::shared_ptr<SequenceProgress> progress;
  std::uint64_t repetitions = 0;
  std::string game;
  std::string action_id;
  std::string dispatch_id;
  Duration budget{};
  std::uint64_t limit_seconds = 600;
  async::CancellationToken host_token;
  async::CancellationToken job_token;
  RunningFlag running;
  EmitterHandle emitter;
  RconTimeout step;
};

asio::awaitable<void> run_rcon_sequence_tail(RconTail tail) {
  auto steps = run_rcon_steps(tail.connection, tail.queue, *tail.progress, false, tail.step);
  auto bounded = async::with_deadline(std::move(steps), tail.budget);
  auto raced = co_await async::run_until_cancelled(tail.job_token, std::move(bounded));
  std::optional<DispatchOutcome> outcome;
  const auto& progress = *tail.progress;
  if (tail.host_token.is_cancelled()) {
    rcon_bridge_log().debug("{}/{}: séquence RCON annulée (fermeture)", tail.game, tail.action_id);
  } else if (!raced) {
    rcon_bridge_log().info("{}/{}: séquence RCON annulée (live arrêté)", tail.game, tail.action_id);
    outcome = DispatchOutcome{tail.dispatch_id, "séquence annulée (live arrêté)", false, DispatchStatus::Rejected};
  } else {
    std::optional<StepFailure> failure;
    if (!*raced) {
      failure =
          StepFailure{fmt::format("durée maximale de {} s dépassée", tail.limit_seconds), DispatchStatus::Rejected};
    } else if (!**raced) {
      failure = (**raced).error();
    }
    if (failure) {
      rcon_bridge_log().warn("{}/{}: séquence RCON interrompue: {}", tail.game, tail.action_id, failure->message);
      outcome = DispatchOutcome{tail.dispatch_id, fmt::format("séquence interrompue : {}", failure->message), false,
                                failure->status};
    } else if (progress.truncated) {
      // Cut short: a failure that says how far it went, never applied.
      outcome = DispatchOutcome{tail.dispatch_id,
                                fmt::format("séquence terminée (interrompue après {}/{} répétitions)",
                                            progress.repetitions_started, tail.repetitions),
                                false, DispatchStatus::Rejected};
    } else {
      outcome = DispatchOutcome{tail.dispatch_id, "séquence terminée", true, DispatchStatus::Applied};
    }
  }
  if (outcome && tail.emitter) tail.emitter->emit(tail.game, *outcome);
  boost::system::error_code ignored;
  tail.connection.close(ignored);
}

// What the work of one dispatch ended with: a failure before the steps, a failure of the steps,
// or success with the connection still open.
struct RconWork {
  std::optional<StepFailure> failure;
  bool in_steps = false;
  std::optional<tcp::socket> connection;
};

}  // namespace

std::string clean_rcon_name(std::string_view text, std::string_view fallback) {
  std::string out = keep_rcon_chars(text, 32, false);
  return out.empty() ? std::string(fallback) : out;
}

std::string clean_rcon_text(std::string_view text) { return keep_rcon_chars(text, 64, true); }

RconBridge::RconBridge(std::string game_id, std::string password_file, std::uint16_t port,
                       std::map<std::string, RconPlan> plans, RconBridgeTimings timings)
    : game_id_(std::move(game_id)),
      password_file_(std::move(password_file)),
      port_(port),
      plans_(std::move(plans)),
      timings_(timings),
      backoff_(std::make_shared<ServerBackoff>(timings.backoff_period)) {
  set_root_token(async::CancellationToken());
}

void RconBridge::set_root_token(const async::CancellationToken& root) {
  host_ = new_sequence_host(SequenceHostConfig{game_id_, "", "RCON", "", nullptr}, root);
}

void RconBridge::on_zeza_generation(std::uint64_t generation) { reset_zeza_cancellation(*host_, generation); }

asio::awaitable<DispatchOutcome> RconBridge::dispatch(const BridgeCall& call) {
  auto self = shared_from_this();
  const std::string& id = call.dispatch_id;
  auto refuse = [&](std::string message, DispatchStatus status) {
    return DispatchOutcome{id, std::move(message), false, status};
  };
  async::CancellationToken token = cancel_token_for_job(*host_, call);
  auto found = plans_.find(call.action_id);
  if (found == plans_.end()) {
    co_return refuse(fmt::format("aucune commande RCON pour l'action {}", call.action_id), DispatchStatus::Unsupported);
  }
  const RconPlan& plan = found->second;

  // Every command text is made once, before any connection; each repetition sends the same.
  RconContext ctx{plan, call, std::nullopt};
  auto texts = std::make_shared<std::vector<std::string>>();
  std::vector<StepQueue::Line> lines;
  for (const RconLine& line : plan.lines) {
    if (line.is_pause) {
      lines.push_back({true, line.pause, 0});
      continue;
    }
    auto command = prepare_rcon_command(line.text, ctx);
    if (!command) co_return refuse(command.error(), DispatchStatus::Rejected);
    lines.push_back({false, {}, texts->size()});
    texts->push_back(std::move(*command));
  }
  if (auto left = backoff_->check()) {
    co_return refuse(fmt::format("mod injoignable (nouvel essai dans {} s)", *left), DispatchStatus::NotReady);
  }
  RunningFlag running;
  if (plan.timed) {
    bool expected = false;
    if (!sequence_running_->compare_exchange_strong(expected, true)) {
      co_return refuse("séquence déjà en cours", DispatchStatus::Rejected);
    }
    running.flag = sequence_running_;
  }
  auto progress = std::make_shared<SequenceProgress>();
  progress->started_at = SteadyClock::now();
  progress->time_limit = timings_.repetition_window;
  const std::uint64_t repetitions = repetitions_for(call.count, plan.uses_quantity);
  StepQueue queue(std::move(texts), lines, lines, repetitions);

  auto work = [&]() -> asio::awaitable<RconWork> {
    std::optional<std::filesystem::path> folder;
    if (install_lookup_) {
      if (blocking_pool_) {
        auto lookup = [lookup = install_lookup_, game = game_id_] { return lookup(game); };
        folder = co_await async::spawn_blocking(*blocking_pool_, std::move(lookup));
      } else {
        folder = install_lookup_(game_id_);
      }
    }
    if (!folder) co_return RconWork{StepFailure{"serveur non installé ou introuvable", DispatchStatus::NotReady}};
    auto password = co_await read_rcon_password_async(blocking_pool_, *folder, password_file_);
    if (!password) co_return RconWork{StepFailure{password.error(), DispatchStatus::NotReady}};
    auto connected = co_await connect_rcon("127.0.0.1", port_, timings_.step, "RCON");
    if (!connected) {
      backoff_->trip();
      co_return RconWork{StepFailure{std::move(connected.error().message), DispatchStatus::NotReady}};
    }
    backoff_->clear();
    auto authenticated = co_await rcon_authenticate(*connected, *password, timings_.step);
    if (!authenticated) {
      co_return RconWork{
          StepFailure{authenticated.error().message, authenticated.error().kind == RconFailureKind::Protocol
                                                         ? DispatchStatus::Rejected
                                                         : DispatchStatus::NotReady}};
    }
    auto steps = co_await run_rcon_steps(*connected, queue, *progress, true, timings_.step);
    if (!steps) co_return RconWork{steps.error(), true};
    co_return RconWork{std::nullopt, false, std::move(*connected)};
  };
  auto op = work();
  auto result = co_await async::run_until_cancelled(token, std::move(op));
  if (!result) {
    std::string message = host_->cancellation_message();
    rcon_bridge_log().info("{}/{}: {}", game_id_, call.action_id, message);
    co_return refuse(std::move(message), DispatchStatus::Rejected);
  }
  if (result->failure) {
    std::string message = result->failure->message;
    if (result->in_steps) message = with_sent_suffix(std::move(message), progress->sent);
    co_return refuse(std::move(message), result->failure->status);
  }
  if (queue.empty()) {
    std::string message;
    if (progress->truncated) {
      // Cut short: a failure that says how far it went, never applied.
      co_return refuse(fmt::format("interrompu après {}/{} répétitions", progress->repetitions_started, repetitions),
                       DispatchStatus::Rejected);
    }
    if (!plan.uses_quantity && call.count > repetitions) {
      message = fmt::format("limité à {} répétitions", repetitions);
    }
    co_return DispatchOutcome{id, std::move(message), true, DispatchStatus::Applied};
  }
  const std::uint64_t left = queue.size();
  auto elapsed = SteadyClock::now() - progress->started_at;
  RconTail tail{std::move(*result->connection),
                std::move(queue),
                progress,
                repetitions,
                game_id_,
                call.action_id,
                id,
                elapsed >= timings_.max_sequence ? Duration::zero() : timings_.max_sequence - elapsed,
                whole_seconds(timings_.max_sequence),
                host_->host_token,
                token,
                std::move(running),
                emitter_,
                timings_.step};
  auto executor = co_await asio::this_coro::executor;
  spawn_detached(executor, run_rcon_sequence_tail(std::move(tail)));
  co_return DispatchOutcome{id, fmt::format("séquence en cours ({} étapes restantes)", left), true,
                            DispatchStatus::Queued};
}

std::expected<std::shared_ptr<RconBridge>, std::string> rcon_transport_from_catalog(const catalog::GameCatalog& catalog,
                                                                                    RconBridgeTimings timings) {
  if (auto error = catalog::validate_catalog(catalog)) return std::unexpected(*error);
  if (!catalog.endpoint) return std::unexpected(fmt::format("{}: no endpoint", catalog.game));
  if (!catalog.endpoint->port) return std::unexpected(fmt::format("{}: no rcon port", catalog.game));
  if (!catalog.endpoint->password_file) return std::unexpected(fmt::format("{}: no password_file", catalog.game));
  std::map<std::string, RconPlan> plans;
  for (const catalog::ActionDef& action : catalog.actions) {
    if (!action.request || action.request->commands.empty()) continue;
    RconPlan plan{action, {}, false, false};
    for (const std::string& line : action.request->commands) {
      auto delay = catalog::parse_delay_line(line);
      if (!delay) return std::unexpected(fmt::format("{}/{}: {}", catalog.game, action.id, delay.error()));
      if (*delay) {
        plan.lines.push_back({true, std::chrono::milliseconds(**delay), {}});
        plan.timed = true;
      } else {
        for (const std::string& name : catalog::placeholder_names(line)) {
          if (name == "count" || name == "quantity" || name == "qty") plan.uses_quantity = true;
        }
        plan.lines.push_back({false, {}, line});
      }
    }
    plans.insert_or_assign(action.id, std::move(plan));
  }
  return std::make_shared<RconBridge>(catalog.game, *catalog.endpoint->password_file, *catalog.endpoint->port,
                                      std::move(plans), timings);
}

}  // namespace trovalen::bridges
