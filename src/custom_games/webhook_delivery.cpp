#include "custom_games/webhook_delivery.h"

#include "async/channel.h"
#include "async/deadline.h"
#include "base/logging.h"
#include "bridges/detached.h"
#include "custom_games/webhook_hosts.h"
#include "custom_games/webhook_request.h"
#include "net/http_clients.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace trovalen::custom_games {

constexpr auto webhook_log = logging::logger<"trovalen_app::custom_games::webhook">;

namespace {

namespace asio = boost::asio;
using orchestrator::BridgeCall;
using orchestrator::DispatchOutcome;
using SteadyClock = std::chrono::steady_clock;

constexpr int kMaxAttempts = 3;

DeliveryResult failure(DeliveryFailureKind kind, std::string message) {
  return std::unexpected(WebhookDeliveryError{kind, std::move(message)});
}

class HttpWebhookSender final : public WebhookSender {
 public:
  HttpWebhookSender(net::HttpClient client, std::size_t threads) : client_(std::move(client)), pool_(threads) {}

  asio::awaitable<DeliveryResult> send(WebhookSend request) override {
    net::HttpRequest http;
    http.method = request.post ? "POST" : "GET";
    http.url = std::move(request.address);
    if (request.body) {
      http.headers.set("Content-Type", "application/json");
      http.body = std::move(*request.body);
    }
    http.headers.set("x-trovalen-delivery-id", request.delivery_id);
    http.check_address = std::move(request.check_address);
    struct InFlight {
      std::atomic<std::size_t>& count;
      explicit InFlight(std::atomic<std::size_t>& c) : count(c) { ++count; }
      ~InFlight() { --count; }
    } in_flight(in_flight_);
    net::HttpResult result = co_await client_.async_perform(std::move(http), pool_.get_executor());
    if (result) co_return static_cast<std::uint16_t>(result->status);
    const net::HttpError& error = result.error();
    if (error.address_refused) co_return failure(DeliveryFailureKind::refused, error.message);
    if (error.kind == net::HttpErrorKind::connect) {
      co_return failure(DeliveryFailureKind::connect, "webhook injoignable (connexion refusée)");
    }
    if (error.kind == net::HttpErrorKind::timeout) {
      if (!error.connected) co_return failure(DeliveryFailureKind::connect, "webhook injoignable (délai dépassé)");
      co_return failure(DeliveryFailureKind::timeout, webhook_timeout_text(client_.options().total_timeout));
    }
    co_return failure(DeliveryFailureKind::other, "webhook injoignable");
  }

  std::size_t sends_in_flight_for_testing() const override { return in_flight_.load(); }

 private:
  net::HttpClient client_;
  std::atomic<std::size_t> in_flight_{0};
  asio::thread_pool pool_;
};

class UnavailableWebhookSender final : public WebhookSender {
 public:
  asio::awaitable<DeliveryResult> send(WebhookSend) override {
    co_return failure(DeliveryFailureKind::other, std::string(kWebhooksUnavailable));
  }
};

bool is_success(std::uint16_t status) { return status >= 200 && status < 300; }

bool worth_retrying(const DeliveryResult& result) {
  if (!result) {
    return result.error().kind == DeliveryFailureKind::connect || result.error().kind == DeliveryFailureKind::other;
  }
  const std::uint16_t s = *result;
  return s == 408 || s == 425 || s == 429 || s >= 500;
}

std::string result_text(const DeliveryResult& result) {
  if (result) return fmt::format("le webhook a répondu HTTP {}", *result);
  return result.error().message;
}

// One send's end as its delivery task saw it: none when the job's token ended it.
struct SendEnd {
  std::optional<DeliveryResult> result;
};

// The sends of one run that the run stopped waiting for, followed to their end. When the run
// reported "queued" (some answers unknown), the final outcome of the run is emitted once the
// last of them ended. Shared by the run and its delivery tasks; everything under one mutex.
class RunFollowUp {
 public:
  struct Watch {
    bool abandoned = false;  // the run stopped waiting for this send's answer
    std::optional<SendEnd> end;
  };

  RunFollowUp(const WebhookRunContext& context, const BridgeCall& call)
      : game_(context.game_id), action_(call.action_id), dispatch_id_(call.dispatch_id), host_(context.host) {}

  std::shared_ptr<Watch> watch() { return std::make_shared<Watch>(); }

  // The run gives up waiting for the send's answer.
  void abandon(Watch& watch) {
    std::unique_lock lock(mutex_);
    watch.abandoned = true;
    if (watch.end) {
      record(*watch.end);
    } else {
      ++pending_;
    }
  }

  // The send's delivery task ended.
  void ended(Watch& watch, SendEnd end) {
    std::unique_lock lock(mutex_);
    watch.end = end;
    if (!watch.abandoned) return;
    record(end);
    --pending_;
    settle(lock);
  }

  // The run returned its outcome; `queued` when it left answers unknown.
  void run_ended(bool queued) {
    std::unique_lock lock(mutex_);
    run_ended_ = true;
    queued_ = queued;
    settle(lock);
  }

  [[nodiscard]] bool abandoned(const Watch& watch) {
    std::lock_guard lock(mutex_);
    return watch.abandoned;
  }

 private:
  void record(const SendEnd& end) {
    ++followed_;
    if (end.result && *end.result && is_success(**end.result)) {
      ++delivered_;
      return;
    }
    if (failure_) return;
    if (!end.result) {
      failure_ = DispatchOutcome{dispatch_id_, host_ ? host_->cancellation_message() : std::string("envoi annulé"),
                                 false, DispatchStatus::Rejected};
    } else if (*end.result) {
      failure_ = DispatchOutcome{dispatch_id_, result_text(*end.result), false, DispatchStatus::Rejected};
    } else {
      failure_ = DispatchOutcome{dispatch_id_, result_text(*end.result), false, DispatchStatus::NotReady};
    }
  }

  void settle(std::unique_lock<std::mutex>& lock) {
    if (!run_ended_ || !queued_ || pending_ != 0 || settled_) return;
    settled_ = true;
    DispatchOutcome outcome =
        failure_ ? *failure_
                 : DispatchOutcome{dispatch_id_, fmt::format("webhook livré ({} envoi(s) suivi(s))", followed_), true,
                                   DispatchStatus::Applied};
    if (failure_ && followed_ > 1) {
      outcome.message = fmt::format("{} ({} envoi(s) suivi(s), {} livré(s))", outcome.message, followed_, delivered_);
    }
    lock.unlock();
    webhook_log().info("{}/{}: dispatch {} : résultat final des envois ({}) : {}", game_, action_, dispatch_id_,
                       orchestrator::dispatch_status_log_name(outcome.status), outcome.message);
    if (host_) {
      if (auto emitter = host_->emitter()) emitter->emit(game_, outcome);
    }
  }

  std::string game_;
  std::string action_;
  std::string dispatch_id_;
  std::shared_ptr<bridges::SequenceHost> host_;
  std::mutex mutex_;
  std::uint64_t pending_ = 0;
  std::uint64_t followed_ = 0;
  std::uint64_t delivered_ = 0;
  std::optional<DispatchOutcome> failure_;
  bool run_ended_ = false;
  bool queued_ = false;
  bool settled_ = false;
};

// What one delivery task owns.
struct Delivery {
  async::Semaphore::Permit place;
  std::shared_ptr<WebhookSender> sender;
  WebhookSend request;
  std::string game;
  std::string action;
  std::string dispatch_id;
  async::CancellationToken token;
  async::Channel<DeliveryResult> first{1};
  async::Channel<DeliveryResult> last{1};
  std::shared_ptr<RunFollowUp> follow_up;
  std::shared_ptr<RunFollowUp::Watch> watch;
  WebhookTimings timings;
};

struct Attempts {
  DeliveryResult result;
  int count = 0;
};

asio::awaitable<DeliveryResult> send_once(const Delivery& d) {
  try {
    DeliveryResult result = co_await d.sender->send(d.request);
    co_return result;
  } catch (const boost::system::system_error&) {
    throw;  // a cancellation: the task's race ends it
  } catch (const std::exception& e) {
    webhook_log().warn("{}/{}: envoi du webhook impossible : {}", d.game, d.action, e.what());
    co_return failure(DeliveryFailureKind::other, "webhook injoignable");
  }
}

asio::awaitable<Attempts> attempt_delivery(const Delivery& d) {
  Attempts out{failure(DeliveryFailureKind::other, "webhook injoignable"), 0};
  for (int attempt = 1;; ++attempt) {
    out.result = co_await send_once(d);
    out.count = attempt;
    if (attempt == 1) (void)d.first.try_send(out.result);
    if (attempt == kMaxAttempts || !worth_retrying(out.result)) co_return out;
    co_await async::internal::sleep(attempt == 1 ? d.timings.first_retry : d.timings.second_retry);
  }
}

asio::awaitable<void> run_webhook_delivery(Delivery d) {
  // A channel closed without an answer tells the run that the delivery ended without a result.
  struct Closer {
    async::Channel<DeliveryResult> first;
    async::Channel<DeliveryResult> last;
    ~Closer() {
      first.close();
      last.close();
    }
  } closer{d.first, d.last};
  auto attempts = attempt_delivery(d);
  std::optional<Attempts> done = co_await async::run_until_cancelled(d.token, std::move(attempts));
  if (!done) {
    webhook_log().info("{}/{}: envoi annulé avant sa fin [dispatch {}, livraison {}]", d.game, d.action, d.dispatch_id,
                       d.request.delivery_id);
    d.follow_up->ended(*d.watch, SendEnd{std::nullopt});
    co_return;
  }
  if (!done->result) {
    webhook_log().warn("{}/{}: {} ({} essai(s)) [dispatch {}, livraison {}]", d.game, d.action,
                       done->result.error().message, done->count, d.dispatch_id, d.request.delivery_id);
  } else if (!is_success(*done->result)) {
    webhook_log().warn("{}/{}: webhook answered HTTP {} ({} essai(s)) [dispatch {}, livraison {}]", d.game, d.action,
                       *done->result, done->count, d.dispatch_id, d.request.delivery_id);
  } else if (done->count > 1 || d.follow_up->abandoned(*d.watch)) {
    // Delivered after the run judged its first answer, or without the run knowing: say so.
    webhook_log().info("{}/{}: webhook answered HTTP {} ({} essai(s)) [dispatch {}, livraison {}]", d.game, d.action,
                       *done->result, done->count, d.dispatch_id, d.request.delivery_id);
  } else {
    webhook_log().debug("{}/{}: webhook answered HTTP {} [dispatch {}, livraison {}]", d.game, d.action, *done->result,
                        d.dispatch_id, d.request.delivery_id);
  }
  (void)d.last.try_send(done->result);
  d.follow_up->ended(*d.watch, SendEnd{done->result});
}

std::string join_parts(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += " · ";
    out += part;
  }
  return out;
}

std::uint64_t unix_ms_now() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return ms.count() < 0 ? 0 : static_cast<std::uint64_t>(ms.count());
}

// Where an imported game's web hook may connect, judged on each address it resolved to.
net::AddressCheck imported_address_check(const std::string& host_name) {
  WebhookHost host{std::nullopt, host_name};
  boost::system::error_code ec;
  if (host_name.size() > 2 && host_name.front() == '[' && host_name.back() == ']') {
    auto v6 = boost::asio::ip::make_address_v6(host_name.substr(1, host_name.size() - 2), ec);
    if (!ec) host.address = boost::asio::ip::address(v6);
  } else if (auto v4 = boost::asio::ip::make_address_v4(host_name, ec); !ec && v4.to_string() == host_name) {
    host.address = boost::asio::ip::address(v4);
  }
  return [host](const std::string& numeric) -> std::optional<std::string> {
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(numeric, error);
    if (error) return fmt::format("adresse de connexion illisible ({})", numeric);
    return imported_connection_refusal(host, address);
  };
}

}  // namespace

std::string webhook_timeout_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("le webhook n'a pas répondu en {} s", limit.count() / 1000);
  return fmt::format("le webhook n'a pas répondu en {} ms", limit.count());
}

net::HttpClientOptions webhook_client_options() {
  net::HttpClientOptions options = net::browser_client_options();
  options.redirects = net::RedirectPolicy::none();
  options.no_proxy = true;
  options.max_response_bytes = 0;
  options.cut_body_at_cap = true;
  return options;
}

std::shared_ptr<WebhookSender> http_webhook_sender(net::HttpClient client, std::size_t threads) {
  return std::make_shared<HttpWebhookSender>(std::move(client), std::max<std::size_t>(threads, 1));
}

std::shared_ptr<WebhookSender> unavailable_webhook_sender() { return std::make_shared<UnavailableWebhookSender>(); }

std::shared_ptr<WebhookSender> make_webhook_sender() {
  auto client = net::HttpClient::create(webhook_client_options());
  if (!client) {
    webhook_log().error("custom games webhook client: {}", client.error().message);
    return unavailable_webhook_sender();
  }
  return http_webhook_sender(std::move(*client));
}

asio::awaitable<DispatchOutcome> run_webhook_action(WebhookRunContext context, WebhookAction action,
                                                    const BridgeCall& call, async::CancellationToken token) {
  const std::string& id = call.dispatch_id;
  auto plan = plan_webhook(action, call, unix_ms_now());
  if (!plan) co_return DispatchOutcome{id, plan.error(), false, DispatchStatus::Rejected};
  if (!context.sender) context.sender = unavailable_webhook_sender();
  const bool test_mode = call.event_context.source == "test";
  const auto wait = test_mode ? context.timings.test_wait : context.timings.request_wait;
  const std::uint32_t n = plan->sends;
  auto follow_up = std::make_shared<RunFollowUp>(context, call);
  const auto cancelled = [&] {
    return DispatchOutcome{id, context.host->cancellation_message(), false, DispatchStatus::Rejected};
  };
  const auto after = [](std::string message, std::uint32_t sent) {
    return sent == 0 ? message : fmt::format("{} (après {} envoi(s))", message, sent);
  };
  auto executor = co_await asio::this_coro::executor;
  const auto started = SteadyClock::now();
  const auto deadline = started + context.timings.time_limit;
  std::uint64_t slow = 0;
  std::optional<std::string> note;
  std::optional<DispatchOutcome> ended;
  std::uint32_t i = 0;
  for (; i < n && !ended; ++i) {
    if (i > 0 && SteadyClock::now() >= deadline) break;
    // A free delivery place, given up at the time limit: silent hooks of earlier runs never hold
    // the game's queue longer than that.
    std::optional<async::Semaphore::Permit> place;
    {
      const auto left = std::max<SteadyClock::duration>(deadline - SteadyClock::now(), SteadyClock::duration::zero());
      auto acquiring = context.limiter.acquire();
      auto watched = async::run_until_cancelled(token, std::move(acquiring));
      auto bounded = co_await async::with_deadline(std::move(watched), left);
      if (!bounded) {
        if (i > 0) break;
        ended =
            DispatchOutcome{id, "trop de webhooks en cours pour ce jeu, réessayez", false, DispatchStatus::Rejected};
        break;
      }
      if (!*bounded) {
        ended = cancelled();
        break;
      }
      place = std::move(**bounded);
    }
    Delivery d;
    d.place = std::move(*place);
    d.sender = context.sender;
    d.request = WebhookSend{plan->post, plan->address, plan->body, orchestrator::new_dispatch_id(),
                            context.imported ? imported_address_check(plan->host) : net::AddressCheck()};
    d.game = context.game_id;
    d.action = call.action_id;
    d.dispatch_id = id;
    d.token = token;
    d.follow_up = follow_up;
    d.watch = follow_up->watch();
    d.timings = context.timings;
    const auto watch = d.watch;
    const async::Channel<DeliveryResult> answers = test_mode ? d.last : d.first;
    bridges::spawn_detached(executor, run_webhook_delivery(std::move(d)));

    auto receiving = answers.receive_until(SteadyClock::now() + wait);
    auto answer = co_await async::run_until_cancelled(token, std::move(receiving));
    if (!answer) {
      ended = cancelled();
      break;
    }
    if (!*answer) {  // no answer in time: the send goes on without the run
      ++slow;
      follow_up->abandon(*watch);
      continue;
    }
    DeliveryResult result = failure(DeliveryFailureKind::other, "webhook injoignable");
    if (**answer) {
      result = std::move(***answer);
    } else if (token.is_cancelled()) {
      ended = cancelled();
      break;
    }
    if (result && is_success(*result)) continue;
    if (result) {
      ended = DispatchOutcome{id, after(result_text(result), i), false, DispatchStatus::Rejected};
    } else if (result.error().kind == DeliveryFailureKind::timeout) {
      note = result.error().message;
    } else {
      ended = DispatchOutcome{id, after(result.error().message, i), false, DispatchStatus::NotReady};
    }
  }
  if (!ended) {
    const DispatchStatus status = slow > 0 ? DispatchStatus::Queued : DispatchStatus::Applied;
    if (i < n) {
      // Cut short by the time limit: what the rule asked for was not done, whatever was sent.
      ended = DispatchOutcome{id, fmt::format("interrompu après {}/{} envois", i, n), false, DispatchStatus::Rejected};
    } else {
      std::vector<std::string> parts;
      if (note) parts.push_back(fmt::format("envoyé, sans réponse ({})", *note));
      if (slow > 0) parts.push_back("envoyé, le serveur répond lentement");
      if (plan->requested > n) parts.push_back(fmt::format("limité à {} envois", n));
      ended = DispatchOutcome{id, join_parts(parts), true, status};
    }
  }
  follow_up->run_ended(ended->status == DispatchStatus::Queued);
  co_return std::move(*ended);
}

}  // namespace trovalen::custom_games
