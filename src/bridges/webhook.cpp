#include "bridges/webhook.h"

#include "async/deadline.h"
#include "base/logging.h"
#include "base/text.h"
#include "bridges/detached.h"
#include "bridges/internal/io.h"
#include "bridges/internal/utf8.h"
#include "bridges/mod_values.h"
#include "bridges/rcon_protocol.h"
#include "catalog/paths.h"
#include "catalog/render.h"
#include "live_records/gift_value.h"
#include "net/url.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace trovalen::bridges {

constexpr auto webhook_log = logging::logger<"trovalen_app::bridges::webhook">;

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::size_t kBodyLimit = 4096;

ModReply failed(std::string message, DispatchStatus status) {
  return ModReply{ModReply::Kind::Failed, std::move(message), status};
}

ModReply invalid_reply(std::string_view why) {
  return failed(fmt::format("réponse invalide : {}", why), DispatchStatus::NotReady);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text, int base, bool plus) {
  if (plus && text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string decode_chunked(std::string_view data) {
  std::string out;
  while (data.size() >= 2) {
    std::size_t line_end = data.find("\r\n");
    if (line_end == std::string_view::npos) break;
    std::string_view size_line = data.substr(0, line_end);
    if (utf8_lossy(size_line) != size_line) break;
    size_line = size_line.substr(0, size_line.find(';'));
    auto size = parse_unsigned(trim_white_space(size_line), 16, true);
    if (!size || *size == 0) break;
    data.remove_prefix(line_end + 2);
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(*size, data.size()));
    out.append(data.substr(0, take));
    data.remove_prefix(take);
    if (data.starts_with("\r\n")) data.remove_prefix(2);
  }
  return out;
}

asio::awaitable<ModReply> exchange(tcp::socket& socket, std::string request, bool waiting_allowed) {
  std::size_t written = 0;
  while (written < request.size()) {
    auto [ec, n] = co_await socket.async_write_some(asio::buffer(request.data() + written, request.size() - written),
                                                    internal::kTuple);
    internal::throw_if_cancelled(ec);
    if (ec) co_return invalid_reply(io_failure_text(ec));
    written += n;
  }
  std::string buffer;
  std::array<char, 2048> chunk{};
  std::size_t header_end = std::string::npos;
  while (header_end == std::string::npos) {
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), internal::kTuple);
    internal::throw_if_cancelled(ec);
    buffer.append(chunk.data(), n);
    header_end = buffer.find(kHeaderEnd);
    if (header_end != std::string::npos) break;
    if (buffer.size() >= 16385) co_return invalid_reply("en-têtes trop longs");
    if (ec == asio::error::eof) co_return invalid_reply("réponse incomplète");
    if (ec) co_return invalid_reply(io_failure_text(ec));
  }
  std::string head = utf8_lossy(std::string_view(buffer).substr(0, header_end));
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = head.find("\r\n", start);
    lines.push_back(std::string_view(head).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  auto words = catalog::split_words(lines[0]);
  std::optional<std::uint64_t> status = words.size() >= 2 ? parse_unsigned(words[1], 10, true) : std::nullopt;
  if (!status || *status < 100 || *status > 999) co_return invalid_reply("ligne de statut invalide");
  std::optional<std::uint64_t> content_length;
  bool chunked = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = ascii_lower(trim_white_space(lines[i].substr(0, colon)));
    std::string value = ascii_lower(trim_white_space(lines[i].substr(colon + 1)));
    if (name == "content-length") content_length = parse_unsigned(value, 10, false);
    if (name == "transfer-encoding" && value.find("chunked") != std::string::npos) chunked = true;
  }
  std::string body = buffer.substr(header_end + kHeaderEnd.size());
  std::size_t limit = content_length && *content_length < kBodyLimit ? *content_length : kBodyLimit;
  while (body.size() < limit) {
    if (chunked && body.size() >= 5 && body.find("0\r\n\r\n") != std::string::npos) break;
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), internal::kTuple);
    internal::throw_if_cancelled(ec);
    body.append(chunk.data(), n);
    if (ec == asio::error::eof) break;
    if (ec) co_return invalid_reply(io_failure_text(ec));
  }
  if (chunked) body = decode_chunked(body);
  if (body.size() > kBodyLimit) body.resize(kBodyLimit);
  co_return classify_mod_reply(static_cast<std::uint16_t>(*status), utf8_lossy(body), waiting_allowed);
}

// What a follow-up owns: the very request of the first delivery, asked again until it settles.
struct FollowUp {
  std::uint16_t port = 0;
  std::string host_header;
  std::string target;
  std::string suffix;
  std::string game;
  std::string action_id;
  std::string dispatch_id;
  WebhookTimings timings;
  async::Semaphore::Permit permit;
  async::CancellationToken job_token;
  async::CancellationToken bridge_token;
  EmitterHandle emitter;
  bool tied_to_live = true;
};

struct Settled {
  DispatchStatus status = DispatchStatus::Applied;
  std::string message;
};

asio::awaitable<Settled> poll_until_settled(const FollowUp& f) {
  const auto start = SteadyClock::now();
  Duration delay = f.timings.first_delay;
  std::string last = "pas de réponse du jeu";
  while (true) {
    if (SteadyClock::now() - start + delay > f.timings.follow_limit) {
      co_return Settled{DispatchStatus::NotReady, fmt::format("toujours en attente du jeu après {} s ({})",
                                                              whole_seconds(f.timings.follow_limit), last)};
    }
    co_await async::internal::sleep(delay);
    ModReply reply = co_await send_raw_request(f.port, f.host_header, f.target, f.timings.poll_timeout);
    switch (reply.kind) {
      case ModReply::Kind::Applied:
        co_return Settled{DispatchStatus::Applied, reply.text.empty() ? std::string("fait") : reply.text};
      case ModReply::Kind::Waiting:
      case ModReply::Kind::Unreachable: last = reply.text; break;
      case ModReply::Kind::TimedOut: last = "pas de réponse du jeu"; break;
      case ModReply::Kind::Failed:
        if (reply.status != DispatchStatus::NotReady) co_return Settled{reply.status, reply.text};
        last = reply.text;
        break;
    }
    delay = std::min(delay * 2, f.timings.max_delay);
  }
}

asio::awaitable<void> follow_waiting_action(FollowUp f) {
  auto polling = poll_until_settled(f);
  auto settled = co_await async::run_until_cancelled(f.job_token, std::move(polling));
  if (!settled) {
    if (!f.tied_to_live || f.bridge_token.is_cancelled()) co_return;  // removal, exit, or a test: silently
    settled = Settled{DispatchStatus::Rejected,
                      "suivi arrêté : séquence annulée (live arrêté) (l'action peut encore se faire dans le jeu)"};
  }
  std::string message = settled->message + f.suffix;
  webhook_log().info("{}/{}: suivi terminé ({}) : {}", f.game, f.action_id,
                     orchestrator::dispatch_status_log_name(settled->status), message);
  if (f.emitter) {
    f.emitter->emit(f.game, DispatchOutcome{f.dispatch_id, std::move(message),
                                            settled->status == DispatchStatus::Applied, settled->status});
  }
}

// The placeholders of one request: the job's facts, the send index in `rid`, the action's
// parameters; the first parameter that cannot be read is kept and fails the request.
struct WebhookContext {
  const RequestPlan& plan;
  const BridgeCall& job;
  std::uint64_t index = 0;
  std::optional<std::string> error;
};

std::string resolve_webhook_placeholder(WebhookContext& ctx, std::string_view name) {
  const BridgeCall& job = ctx.job;
  const MatchContext& facts = job.event_context;
  if (name == "rid") return fmt::format("{}.{}", job.dispatch_id, ctx.index);
  if (name == "message") return facts.message.value_or("");
  if (name == "pseudo") {
    std::string_view nick = trim_white_space(facts.nick);
    return nick.empty() ? std::string("viewer") : std::string(nick);
  }
  if (name == "cadeau") return facts.gift_name.value_or("");
  if (name == "avatar") return facts.avatar.value_or("");
  if (name == "quantite") return std::to_string(std::clamp<std::uint32_t>(job.count, 1, 1'000'000'000));
  if (name == "diamants") {
    if (!facts.diamonds) return "";
    // The worth of the gifts this call stands for: all of them when the action takes the
    // quantity, one when the action is repeated for each.
    const std::uint64_t units = ctx.plan.has_quantity ? std::max<std::uint32_t>(job.count, 1) : 1;
    return std::to_string(gifts_worth(*facts.diamonds, units));
  }
  auto text = param_value_text(ctx.plan.action.params, job.params, job.count, name);
  if (!text) {
    if (!ctx.error) ctx.error = text.error();
    return "";
  }
  return *text;
}

std::string with_send_suffix(std::string message, std::uint64_t index, std::uint64_t total) {
  if (total < 2) return message;
  return fmt::format("{} (envoi {} sur {})", message, index + 1, total);
}

}  // namespace

std::string reply_summary(std::string_view text) {
  std::string out;
  std::size_t count = 0;
  internal::for_each_code_point(trim_white_space(text), [&](char32_t, std::string_view bytes) {
    if (count++ == 120) return false;
    out.append(bytes);
    return true;
  });
  return std::string(trim_white_space(out));
}

ModReply classify_mod_reply(std::uint16_t status, std::string_view body, bool waiting_allowed) {
  if (status < 200 || status > 299) {
    std::string summary = reply_summary(body);
    return failed(summary.empty() ? fmt::format("HTTP {}", status) : fmt::format("HTTP {}: {}", status, summary),
                  DispatchStatus::Rejected);
  }
  std::string_view text = trim_white_space(body);
  if (text.starts_with("ERREUR") || text.starts_with("NON :") || text.starts_with("NON:")) {
    return failed(fmt::format("refusé par le mod : {}", reply_summary(text)), DispatchStatus::Rejected);
  }
  boost::system::error_code ec;
  boost::json::value json = boost::json::parse(text, ec);
  if (!ec && json.is_object()) {
    const auto& object = json.get_object();
    const auto* ok = object.if_contains("ok");
    if (ok && ok->is_bool() && !ok->get_bool()) {
      std::string reason = "sans raison";
      for (std::string_view key : {"erreur", "error", "raison", "detail", "message"}) {
        const auto* v = object.if_contains(key);
        if (v && v->is_string() && !trim_white_space(v->get_string()).empty()) {
          reason = std::string(trim_white_space(v->get_string()));
          break;
        }
      }
      std::string cut;
      std::size_t count = 0;
      internal::for_each_code_point(reason, [&](char32_t, std::string_view bytes) {
        if (count++ == 120) return false;
        cut.append(bytes);
        return true;
      });
      return failed(fmt::format("refusé par le mod : {}", cut), DispatchStatus::Rejected);
    }
  }
  std::string summary = reply_summary(body);
  if (waiting_allowed && summary.starts_with("ATTENTE")) return ModReply{ModReply::Kind::Waiting, summary};
  return ModReply{ModReply::Kind::Applied, summary};
}

asio::awaitable<ModReply> send_raw_request(std::uint16_t port, std::string host_header, std::string target,
                                           Duration timeout, bool waiting_allowed) {
  tcp::socket socket(co_await asio::this_coro::executor);
  auto connect = [&]() -> asio::awaitable<boost::system::error_code> {
    auto [ec] = co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), internal::kTuple);
    internal::throw_if_cancelled(ec);
    co_return ec;
  };
  auto connecting = connect();
  auto connected = co_await async::with_deadline(std::move(connecting), std::chrono::seconds(1));
  if (!connected) co_return ModReply{ModReply::Kind::Unreachable, "mod injoignable (délai dépassé)"};
  if (*connected) co_return ModReply{ModReply::Kind::Unreachable, "mod injoignable (connexion refusée)"};
  std::string request =
      fmt::format("GET {} HTTP/1.1\r\nHost: {}\r\nAccept: */*\r\nConnection: close\r\n\r\n", target, host_header);
  auto reply = co_await async::with_deadline(exchange(socket, std::move(request), waiting_allowed), timeout);
  if (!reply) co_return ModReply{ModReply::Kind::TimedOut, {}};
  co_return std::move(*reply);
}

std::vector<std::uint32_t> batch_plan(const BridgeCall& job, const RequestPlan::Batch& batch,
                                      const std::vector<catalog::ParamDef>& params) {
  const std::uint32_t q = std::max<std::uint32_t>(job.count, 1);
  double amount = 1;
  if (const auto* raw = raw_param_value(find_param(params, batch.name), job.params, batch.name)) {
    if (raw->is_number()) {
      amount = raw->to_number<double>();
    } else if (raw->is_string()) {
      amount = parse_number_text(raw->get_string()).value_or(1);
    }
  }
  if (!(amount > 0) || !std::isfinite(amount)) return {q};
  double per = std::floor(std::min(batch.max, 1e9) / amount);
  per = std::clamp(per, 0.0, 4294967295.0);
  auto per_send = static_cast<std::uint32_t>(per < 2 ? 1 : per);
  if (per_send >= q) return {q};
  std::vector<std::uint32_t> sends;
  std::uint32_t left = q;
  while (left > 0 && sends.size() < 1'000'000) {
    std::uint32_t take = std::min(left, per_send);
    sends.push_back(take);
    left -= take;
  }
  return sends;
}

WebhookBridge::WebhookBridge(std::string game_id, std::uint16_t port, std::string host_header,
                             std::map<std::string, RequestPlan> plans, WebhookTimings timings)
    : game_id_(std::move(game_id)),
      port_(port),
      host_header_(std::move(host_header)),
      plans_(std::move(plans)),
      timings_(timings),
      backoff_(std::make_shared<ServerBackoff>(timings.backoff_period)) {
  set_parent_token(async::CancellationToken());
}

void WebhookBridge::set_parent_token(const async::CancellationToken& parent) {
  bridge_token_ = parent.child();
  host_ = new_sequence_host(SequenceHostConfig{game_id_, "trop d'actions en attente dans le jeu, réessayez", "mod",
                                               "action annulée (jeu retiré)", nullptr},
                            bridge_token_);
}

void WebhookBridge::set_emitter(EmitterHandle emitter) { host_->set_emitter(std::move(emitter)); }

void WebhookBridge::on_zeza_generation(std::uint64_t generation) { reset_zeza_cancellation(*host_, generation); }

void WebhookBridge::shutdown() {
  host_->close();
  bridge_token_.cancel();
}

std::expected<std::string, std::string> WebhookBridge::build_request_url(const RequestPlan& plan, const BridgeCall& job,
                                                                         std::uint64_t index) const {
  const auto& request = *plan.action.request;
  if (!request.path) return std::unexpected(std::string("action has no path"));
  WebhookContext ctx{plan, job, index, std::nullopt};
  auto resolve = [&](std::string_view name) { return resolve_webhook_placeholder(ctx, name); };
  std::string path = *request.path;
  if (plan.short_form) {
    auto value = parse_number_text(resolve(plan.short_form->param));
    if (value && *value <= plan.short_form->threshold) {
      std::string marker = fmt::format(":{{{}}}", plan.short_form->param);
      for (std::size_t at; (at = path.find(marker)) != std::string::npos;) path.erase(at, marker.size());
    }
  }
  std::string rendered = catalog::render_path(path, resolve);
  // Encoded values hold no "/", so the rendered path splits into the rendered segments.
  for (std::size_t start = 0;;) {
    std::size_t end = rendered.find('/', start);
    std::string segment =
        ascii_lower(std::string_view(rendered).substr(start, end == std::string::npos ? end : end - start));
    for (std::size_t at; (at = segment.find("%2e")) != std::string::npos;) segment.replace(at, 3, ".");
    if (segment == "." || segment == "..") {
      return std::unexpected(fmt::format("chemin de requête refusé {} : segment « . » ou « .. »", rendered));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string query;
  for (std::size_t i = 0; i < request.query.size(); ++i) {
    query += i == 0 ? '?' : '&';
    query += catalog::encode_url_component(request.query[i].name);
    query += '=';
    query += catalog::encode_url_component(catalog::render_placeholders(request.query[i].value, resolve));
  }
  if (ctx.error) return std::unexpected(*ctx.error);
  auto url = net::parse_address(fmt::format("http://127.0.0.1:{}{}{}", port_, rendered, query));
  if (!url) return std::unexpected(fmt::format("adresse de la requête invalide : {}", url.error()));
  if (!url->is_loopback_target(port_)) return std::unexpected(std::string("adresse de la requête hors du mod refusée"));
  return url->target();
}

asio::awaitable<ModReply> WebhookBridge::send_once(std::string target, bool tracked) {
  ModReply reply = co_await send_raw_request(port_, host_header_, std::move(target),
                                             tracked ? timings_.first_reply_wait : timings_.direct_timeout, tracked);
  if (reply.kind == ModReply::Kind::Unreachable) {
    backoff_->trip();
  } else {
    backoff_->clear();
  }
  co_return reply;
}

asio::awaitable<DispatchOutcome> WebhookBridge::dispatch(const BridgeCall& call) {
  auto self = shared_from_this();
  const std::string& id = call.dispatch_id;
  auto found = plans_.find(call.action_id);
  if (found == plans_.end()) {
    co_return DispatchOutcome{id, fmt::format("aucun webhook pour l'action {}", call.action_id), false,
                              DispatchStatus::Unsupported};
  }
  const RequestPlan& plan = found->second;
  if (auto first = build_request_url(plan, call, 0); !first) {
    co_return DispatchOutcome{id, first.error(), false, DispatchStatus::Rejected};
  }
  if (auto left = backoff_->check()) {
    co_return DispatchOutcome{id, fmt::format("mod injoignable (nouvel essai dans {} s)", *left), false,
                              DispatchStatus::NotReady};
  }
  if (plan.has_rid) co_return co_await tracked(plan, call);
  co_return co_await direct(plan, call);
}

asio::awaitable<DispatchOutcome> WebhookBridge::tracked(const RequestPlan& plan, const BridgeCall& call) {
  const std::string& id = call.dispatch_id;
  const std::uint64_t total = plan.has_quantity ? 1 : std::clamp<std::uint64_t>(call.count, 1, 100000);
  async::CancellationToken token = cancel_token_for_job(*host_, call);
  auto refused = [&](std::string message, DispatchStatus status) {
    return DispatchOutcome{id, std::move(message), false, status};
  };
  if (token.is_cancelled()) co_return refused(host_->cancellation_message(), DispatchStatus::Rejected);
  const auto start = SteadyClock::now();
  std::uint64_t follow_ups = 0;
  std::string kept;
  std::uint64_t sent = 0;
  bool interrupted = false;
  for (std::uint64_t i = 0; i < total; ++i) {
    if (i > 0 && SteadyClock::now() - start >= timings_.max_sequence) {
      interrupted = true;
      break;
    }
    // The live may stop during a long delivery: what is left is not sent.
    if (token.is_cancelled()) {
      co_return refused(with_send_suffix(host_->cancellation_message(), i, total), DispatchStatus::Rejected);
    }
    auto target = build_request_url(plan, call, i);
    if (!target) co_return refused(target.error(), DispatchStatus::Rejected);
    auto permit = in_flight_.try_acquire();
    if (!permit) {
      co_return refused(with_send_suffix("trop d'actions en attente dans le jeu, réessayez", i, total),
                        DispatchStatus::NotReady);
    }
    ModReply reply = co_await send_once(*target, true);
    ++sent;
    switch (reply.kind) {
      case ModReply::Kind::Applied: break;
      case ModReply::Kind::Waiting:
      case ModReply::Kind::TimedOut: {
        kept = reply.kind == ModReply::Kind::TimedOut ? std::string("pas encore de réponse du jeu") : reply.text;
        FollowUp f{port_,
                   host_header_,
                   *target,
                   total < 2 ? std::string() : with_send_suffix("", i, total),
                   game_id_,
                   call.action_id,
                   id,
                   timings_,
                   std::move(*permit),
                   token,
                   bridge_token_,
                   host_->emitter(),
                   call_tied_to_live(call)};
        auto executor = co_await asio::this_coro::executor;
        spawn_detached(executor, follow_waiting_action(std::move(f)));
        ++follow_ups;
        break;
      }
      case ModReply::Kind::Unreachable:
        co_return refused(with_send_suffix(reply.text, i, total), DispatchStatus::NotReady);
      case ModReply::Kind::Failed: co_return refused(with_send_suffix(reply.text, i, total), reply.status);
    }
  }
  std::vector<std::string> notes;
  if (interrupted) {
    notes.push_back(fmt::format("interrompu après {}/{} envois", sent, total));
  } else if (!plan.has_quantity && total < call.count) {
    notes.push_back(fmt::format("limité à {} envois", total));
  }
  if (follow_ups == 0 && !interrupted) {
    co_return DispatchOutcome{id, fmt::format("{}", fmt::join(notes, " ; ")), true, DispatchStatus::Applied};
  }
  if (follow_ups > 0) {
    std::string head = follow_ups == 1 && total == 1 ? fmt::format("en attente du jeu : {}", kept)
                                                     : fmt::format("{} envoi(s) en attente du jeu", follow_ups);
    notes.insert(notes.begin(), std::move(head));
  }
  // A run cut short is a failure that says how far it went, never applied (the sends still
  // waiting report their own end).
  if (interrupted)
    co_return DispatchOutcome{id, fmt::format("{}", fmt::join(notes, " ; ")), false, DispatchStatus::Rejected};
  co_return DispatchOutcome{id, fmt::format("{}", fmt::join(notes, " ; ")), true, DispatchStatus::Queued};
}

asio::awaitable<DispatchOutcome> WebhookBridge::direct(const RequestPlan& plan, const BridgeCall& call) {
  const std::string& id = call.dispatch_id;
  std::vector<std::uint32_t> quantities;
  std::uint64_t repeats = 0;  // sends of the same request, when there is no quantity placeholder
  if (plan.has_quantity) {
    quantities = plan.batch_param ? batch_plan(call, *plan.batch_param, plan.action.params)
                                  : std::vector<std::uint32_t>{call.count};
  } else {
    repeats = std::clamp<std::uint64_t>(call.count, 1, 1'000'000);
  }
  const std::uint64_t sends = plan.has_quantity ? quantities.size() : repeats;
  async::CancellationToken token = cancel_token_for_job(*host_, call);
  auto first = build_request_url(plan, call, 0);
  const auto start = SteadyClock::now();
  for (std::uint64_t j = 0; j < sends; ++j) {
    if (j > 0 && SteadyClock::now() - start >= timings_.max_sequence) {
      // A run cut short is a failure that says how far it went, never applied.
      co_return DispatchOutcome{id, fmt::format("interrompu après {}/{} envois", j, sends), false,
                                DispatchStatus::Rejected};
    }
    // The live may stop during a long delivery: what is left is not sent.
    if (token.is_cancelled()) {
      co_return DispatchOutcome{id, with_send_suffix(host_->cancellation_message(), j, sends), false,
                                DispatchStatus::Rejected};
    }
    std::string target = *first;
    if (plan.has_quantity && sends >= 2) {
      BridgeCall part = call;
      part.count = quantities[j];
      auto built = build_request_url(plan, part, 0);
      if (!built) co_return DispatchOutcome{id, built.error(), false, DispatchStatus::Rejected};
      target = std::move(*built);
    }
    ModReply reply = co_await send_once(std::move(target), false);
    switch (reply.kind) {
      case ModReply::Kind::Applied:
      case ModReply::Kind::Waiting: break;
      case ModReply::Kind::TimedOut:
        co_return DispatchOutcome{id, with_send_suffix("délai dépassé (action peut-être appliquée)", j, sends), false,
                                  DispatchStatus::NotReady};
      case ModReply::Kind::Unreachable:
        co_return DispatchOutcome{id, with_send_suffix(reply.text, j, sends), false, DispatchStatus::NotReady};
      case ModReply::Kind::Failed:
        co_return DispatchOutcome{id, with_send_suffix(reply.text, j, sends), false, reply.status};
    }
  }
  std::string message = !plan.has_quantity && call.count > 1'000'000 ? "limité à 1000000 envois" : "";
  co_return DispatchOutcome{id, std::move(message), true, DispatchStatus::Applied};
}

std::expected<std::shared_ptr<WebhookBridge>, std::string> webhook_transport_from_catalog(
    const catalog::GameCatalog& catalog, std::string_view base_url, WebhookTimings timings) {
  if (catalog.transport != catalog::GameTransport::webhook) {
    return std::unexpected(fmt::format("{}: not a webhook catalog", catalog.game));
  }
  auto url = net::parse_address(base_url);
  if (!url || !url->is_loopback_base()) {
    return std::unexpected(
        fmt::format("{}: webhook base url {} is not a loopback http URL", catalog.game, quoted_text(base_url)));
  }
  std::map<std::string, RequestPlan> plans;
  for (const catalog::ActionDef& action : catalog.actions) {
    if (!action.request) continue;
    std::vector<std::string> names;
    if (action.request->path) names = catalog::placeholder_names(*action.request->path);
    for (const auto& q : action.request->query) {
      auto more = catalog::placeholder_names(q.value);
      names.insert(names.end(), more.begin(), more.end());
    }
    RequestPlan plan{action, std::nullopt, std::nullopt, false, false};
    auto named = [&](std::string_view n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    plan.has_quantity = named("qty") || named("count") || named("quantite") || named("quantity");
    plan.has_rid = named("rid");
    for (std::string_view candidate : {"qty", "count", "quantity"}) {
      if (!named(candidate)) continue;
      const catalog::ParamDef* def = find_param(action.params, candidate);
      double max = def && def->max ? *def->max : 1e9;
      if (!plan.batch_param || max < plan.batch_param->max)
        plan.batch_param = RequestPlan::Batch{std::string(candidate), max};
    }
    if (catalog.game == "hades2" && action.id == "spawn_mob") plan.short_form = RequestPlan::ShortForm{"qty", 1};
    if (catalog.game == "hades2" && action.id == "give_item") plan.short_form = RequestPlan::ShortForm{"duration", 0};
    plans.insert_or_assign(action.id, std::move(plan));
  }
  return std::make_shared<WebhookBridge>(catalog.game, url->port_in_use, url->host_header(), std::move(plans), timings);
}

}  // namespace trovalen::bridges
