#include "custom_games/transport.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "base/text.h"
#include "custom_games/key_binding.h"
#include "platform/processes.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace trovalen::custom_games {

constexpr auto transport_log = logging::logger<"trovalen_app::custom_games::transport">;

namespace {

using orchestrator::BridgeCall;
using orchestrator::DispatchOutcome;

constexpr std::uint32_t kMaxPresses = 100000;

std::optional<std::uint64_t> whole_number_text(std::string_view text) {
  text = trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::uint32_t presses_asked(std::uint32_t count, std::uint32_t repetitions) {
  const std::uint64_t product = std::uint64_t{count} * repetitions;
  if (product == 0) return 1;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(product, kMaxPresses));
}

bridges::RconSettings bridge_settings(const RconSettings& settings) {
  return bridges::RconSettings{settings.method == ConnectionMethod::servertap ? bridges::RconSettings::Method::servertap
                                                                              : bridges::RconSettings::Method::rcon,
                               settings.host, settings.port, settings.password};
}

}  // namespace

std::uint32_t action_repetitions(const boost::json::value& params) {
  const auto* object = params.if_object();
  const boost::json::value* member = object ? object->if_contains("repetitions") : nullptr;
  std::optional<std::uint64_t> value;
  if (member == nullptr) {
    value = std::nullopt;
  } else if (member->is_uint64()) {
    value = member->get_uint64();
  } else if (member->is_int64()) {
    if (member->get_int64() >= 0) value = static_cast<std::uint64_t>(member->get_int64());
  } else if (member->is_string()) {
    value = whole_number_text(member->get_string());
  }
  if (!value || *value == 0) return 1;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(*value, kMaxPresses));
}

KeyRunOutcome run_key_presses(const KeyRun& run) {
  using End = KeyRunOutcome::End;
  const auto started = std::chrono::steady_clock::now();
  for (std::uint32_t i = 0; i < run.presses; ++i) {
    if (run.token.is_cancelled()) return {End::cancelled, i, {}};
    if (i > 0 && std::chrono::steady_clock::now() - started >= run.time_limit) return {End::time_limit, i, {}};
    // Checked before every press: the streamer may switch to another program mid-run.
    auto focused = run.sender->input().focused_process_name();
    if (!focused || !platform::same_program_name(*focused, run.exe)) return {End::not_foreground, i, {}};
    if (auto pressed = run.sender->press_for(run.keys, run.hold); !pressed) return {End::failed, i, pressed.error()};
  }
  return {End::completed, run.presses, {}};
}

CustomGameTransport::CustomGameTransport(CustomGame game, const async::CancellationToken& app_token,
                                         std::shared_ptr<const TransportServices> services)
    : id_(game.id),
      services_(services ? std::move(services) : std::make_shared<const TransportServices>()),
      host_(bridges::new_sequence_host(
          bridges::SequenceHostConfig{game.id, "trop d'actions RCON en cours pour ce jeu, réessayez", "RCON",
                                      std::string(kGameRemovedText), nullptr},
          app_token)),
      snapshot_(std::make_shared<const CustomGame>(std::move(game))) {
  if (services_->emitter) host_->set_emitter(services_->emitter);
}

std::shared_ptr<const CustomGame> CustomGameTransport::snapshot() const {
  std::shared_lock lock(snapshot_mutex_);
  return snapshot_;
}

void CustomGameTransport::replace_snapshot(CustomGame game) {
  auto next = std::make_shared<const CustomGame>(std::move(game));
  std::unique_lock lock(snapshot_mutex_);
  snapshot_.swap(next);
}

void CustomGameTransport::on_zeza_generation(std::uint64_t generation) {
  bridges::reset_zeza_cancellation(*host_, generation);
}

void CustomGameTransport::shutdown() {
  host_->close();
  // Running actions keep the link they hold until they end; the cache lets go of it now.
  std::lock_guard lock(link_mutex_);
  link_settings_.reset();
  link_ = CustomGameLink{};
}

boost::asio::awaitable<std::optional<std::string>> CustomGameTransport::check_ready() {
  const std::shared_ptr<const CustomGame> game = snapshot();
  if (!game->exe || !services_->process_running) co_return std::nullopt;
  std::optional<bool> running;
  if (services_->blocking_pool) {
    auto ask = [probe = services_->process_running, exe = *game->exe] { return probe(exe); };
    running = co_await async::spawn_blocking(*services_->blocking_pool, std::move(ask));
  } else {
    running = services_->process_running(*game->exe);
  }
  if (!running || *running) co_return std::nullopt;
  co_return fmt::format("{} n'est pas lancé ({})", game->name, *game->exe);
}

std::expected<CustomGameLink, std::string> CustomGameTransport::link() {
  const auto game = snapshot();
  if (!game->rcon) return std::unexpected(std::string("RCON non configuré pour ce jeu"));
  if (auto problem = rcon_problem(*game->rcon)) return std::unexpected(*problem);
  std::lock_guard lock(link_mutex_);
  // A game shut down makes no new connection.
  if (host_->removed.load()) return std::unexpected(host_->cancellation_message());
  if (!link_settings_ || *link_settings_ != *game->rcon) {
    link_.sender = bridges::custom_game_sender(bridge_settings(*game->rcon), services_->servertap);
    link_.backoff = std::make_shared<bridges::ServerBackoff>();
    link_settings_ = *game->rcon;
  }
  return link_;
}

boost::asio::awaitable<DispatchOutcome> CustomGameTransport::dispatch(const BridgeCall& call) {
  async::CancellationToken token = bridges::cancel_token_for_job(*host_, call);
  if (token.is_cancelled()) {
    co_return DispatchOutcome{call.dispatch_id, host_->cancellation_message(), false, DispatchStatus::Rejected};
  }
  const std::shared_ptr<const CustomGame> game = snapshot();
  const auto action = std::find_if(game->actions.begin(), game->actions.end(),
                                   [&](const CustomAction& a) { return a.id == call.action_id; });
  if (action == game->actions.end()) {
    co_return DispatchOutcome{call.dispatch_id, fmt::format("Action inconnue pour {} : {}", game->name, call.action_id),
                              false, DispatchStatus::Unsupported};
  }
  if (action->switched_off) {
    co_return DispatchOutcome{call.dispatch_id,
                              fmt::format("action « {} » désactivée : {}", action->name, *action->switched_off), false,
                              DispatchStatus::Rejected};
  }
  if (const auto* key = std::get_if<KeyAction>(&action->kind)) {
    co_return co_await run_key(call, *game, *key, std::move(token));
  }
  if (const auto* rcon = std::get_if<RconAction>(&action->kind)) {
    co_return co_await run_rcon(call, *rcon, std::move(token));
  }
  co_return co_await run_webhook(call, *game, std::get<WebhookAction>(action->kind), std::move(token));
}

boost::asio::awaitable<DispatchOutcome> CustomGameTransport::run_webhook(const BridgeCall& call, const CustomGame& game,
                                                                         const WebhookAction& action,
                                                                         async::CancellationToken token) {
  WebhookRunContext context{id_,          host_, services_->webhooks, webhook_places_, services_->webhook_timings,
                            game.imported};
  context.timings.time_limit = services_->time_limit;
  co_return co_await run_webhook_action(std::move(context), action, call, std::move(token));
}

boost::asio::awaitable<DispatchOutcome> CustomGameTransport::run_key(const BridgeCall& call, const CustomGame& game,
                                                                     const KeyAction& action,
                                                                     async::CancellationToken token) {
  const std::string& id = call.dispatch_id;
  auto binding = parse_key_binding(action.binding);
  if (!binding) co_return DispatchOutcome{id, binding.error(), false, DispatchStatus::Rejected};
  if (!services_->keys) {
    co_return DispatchOutcome{id, "envoi de touches non disponible", false, DispatchStatus::Unsupported};
  }
  // Keys go only to the game's own program while it is in front: a game that names none never
  // gets any, or they would land in whatever window the streamer has open.
  const std::string exe(trim_white_space(game.exe.value_or("")));
  if (exe.empty()) {
    co_return DispatchOutcome{id, fmt::format("aucun programme indiqué pour {} : touche non envoyée", game.name), false,
                              DispatchStatus::NotReady};
  }
  KeyRun run{binding->keys,
             std::chrono::milliseconds(std::min<std::uint64_t>(action.hold_ms, 2000)),
             presses_asked(call.count, action_repetitions(call.params)),
             services_->time_limit,
             exe,
             services_->keys,
             token};
  // One run presses keys at a time in the whole application (catalogue games included). A run
  // waiting for its turn holds no thread: the lock is only tried on the pool, and the wait
  // between tries is a timer.
  std::optional<KeyRunOutcome> result;
  try {
    auto press = [&run] { return run_key_presses(run); };
    result = co_await bridges::run_under_key_press_lock(services_->blocking_pool, token, services_->key_lock_retry,
                                                        std::move(press));
    if (!result) result = KeyRunOutcome{KeyRunOutcome::End::cancelled, 0, {}};
  } catch (const std::exception& e) {
    transport_log().warn("{}/{}: key send task failed: {}", game.id, call.action_id, e.what());
    co_return DispatchOutcome{id, "envoi de la touche impossible", false, DispatchStatus::Rejected};
  }
  switch (result->end) {
    case KeyRunOutcome::End::completed: co_return DispatchOutcome{id, "", true, DispatchStatus::Applied};
    case KeyRunOutcome::End::time_limit:
      // Cut short: a failure that says how far it went, never applied.
      co_return DispatchOutcome{id, fmt::format("interrompu après {}/{} appuis", result->done, run.presses), false,
                                DispatchStatus::Rejected};
    case KeyRunOutcome::End::not_foreground:
      co_return DispatchOutcome{id,
                                result->done == 0
                                    ? fmt::format("jeu pas au premier plan ({}) : touche non envoyée", exe)
                                    : fmt::format("jeu plus au premier plan ({}) après {} appui(s)", exe, result->done),
                                false, DispatchStatus::NotReady};
    case KeyRunOutcome::End::cancelled:
      co_return DispatchOutcome{id, host_->cancellation_message(), false, DispatchStatus::Rejected};
    case KeyRunOutcome::End::failed: break;
  }
  transport_log().warn("{}/{}: key send failed after {} press(es): {}", game.id, call.action_id, result->done,
                       result->error);
  co_return DispatchOutcome{id,
                            result->done == 0
                                ? std::string("envoi de la touche impossible")
                                : fmt::format("envoi de la touche impossible après {} appui(s)", result->done),
                            false, DispatchStatus::Rejected};
}

boost::asio::awaitable<DispatchOutcome> CustomGameTransport::run_rcon(const BridgeCall& call, const RconAction& action,
                                                                      async::CancellationToken token) {
  auto linked = link();
  if (!linked) co_return DispatchOutcome{call.dispatch_id, linked.error(), false, DispatchStatus::NotReady};
  // A custom game has no player name of its own: "{joueur}" is not one of its placeholders.
  const bridges::CommandValues values = bridges::rcon_placeholder_values(call, {});
  std::vector<std::string> rendered;
  rendered.reserve(action.commands.size());
  for (const std::string& command : action.commands) {
    auto line = bridges::render_rcon_command(command, bridges::custom_game_rules(), values);
    if (!line) co_return DispatchOutcome{call.dispatch_id, line.error(), false, DispatchStatus::Rejected};
    rendered.push_back(std::move(*line));
  }
  bridges::CommandSequenceInput input{std::chrono::milliseconds(action.delay_ms),
                                      host_,
                                      call,
                                      std::move(token),
                                      linked->sender,
                                      linked->backoff,
                                      std::move(rendered),
                                      bridges::uses_quantite(action.commands)};
  co_return co_await bridges::run_command_sequence(std::move(input));
}

}  // namespace trovalen::custom_games
