// How a custom game's web hooks are delivered: the sender that makes one HTTP exchange (no
// redirect ever followed, the answer's body left unread, and for imported games each address
// a connection is about to open checked once the host is resolved), the background delivery of
// one send with its retries, and the run of a web-hook action that judges what the deliveries
// answer. A send whose answer the run stopped waiting for is followed to its end: its outcome is
// logged with the dispatch id, and the run that reported "queued" for it reports the final
// outcome of all its sends as `sequence_result` once they are known.
#pragma once

#include "async/cancellation_token.h"
#include "async/semaphore.h"
#include "bridges/command_sequence.h"
#include "custom_games/records.h"
#include "net/http_client.h"
#include "orchestrator/dispatch_records.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::custom_games {

inline constexpr std::string_view kWebhooksUnavailable = "webhooks indisponibles";

enum class DeliveryFailureKind : std::uint8_t {
  connect,  // no connection could be made (retried)
  timeout,  // connected, no answer within the sender's limit (not retried)
  other,    // anything else, the unavailable sender included (retried)
  refused,  // an imported game's address refused before connecting (not retried)
};

struct WebhookDeliveryError {
  DeliveryFailureKind kind = DeliveryFailureKind::other;
  std::string message;  // French, shown as it is
};

// The HTTP status of the answer, whatever it is, or why there was none.
using DeliveryResult = std::expected<std::uint16_t, WebhookDeliveryError>;

// One HTTP exchange of a web hook.
struct WebhookSend {
  bool post = false;
  std::string address;
  std::optional<std::string> body;
  std::string delivery_id;          // sent as x-trovalen-delivery-id
  net::AddressCheck check_address;  // imported games: where a connection may go
};

class WebhookSender {
 public:
  virtual ~WebhookSender() = default;
  virtual boost::asio::awaitable<DeliveryResult> send(WebhookSend request) = 0;
  // Sends whose answer has not come back yet (tests wait for none before their runtime goes).
  [[nodiscard]] virtual std::size_t sends_in_flight_for_testing() const { return 0; }
};

// "le webhook n'a pas répondu en 10 s" (whole seconds, else milliseconds).
[[nodiscard]] std::string webhook_timeout_text(std::chrono::milliseconds limit);

// The web hooks' HTTP client: the browser-like client with redirects never followed, no proxy
// (the address connected to is the one checked), and the answer's body not read.
[[nodiscard]] net::HttpClientOptions webhook_client_options();

// The sender over one HTTP client, whose transfers run on threads of the sender's own (blocking
// transfers of slow hooks never hold the application's blocking pool). A transfer ends soon after
// its send is cancelled; the threads are joined when the sender goes, so every send must have
// ended (the application's token cancels them at exit) before the runtime that awaits them goes.
[[nodiscard]] std::shared_ptr<WebhookSender> http_webhook_sender(net::HttpClient client, std::size_t threads = 8);
// Every send fails at once with "webhooks indisponibles".
[[nodiscard]] std::shared_ptr<WebhookSender> unavailable_webhook_sender();
// The sender of the application (webhook_client_options), or the unavailable one, logged.
[[nodiscard]] std::shared_ptr<WebhookSender> make_webhook_sender();

struct WebhookTimings {
  std::chrono::milliseconds time_limit{10000};  // no send after the first starts later than this
  std::chrono::milliseconds request_wait{800};  // how long a send's first answer is waited for
  std::chrono::milliseconds test_wait{32000};   // the same for a test, which waits for the final result
  std::chrono::milliseconds first_retry{250};   // pause before the second attempt
  std::chrono::milliseconds second_retry{750};  // pause before the third
};

// What a run reads of its game's transport.
struct WebhookRunContext {
  std::string game_id;
  std::shared_ptr<bridges::SequenceHost> host;  // cancellation texts, the emitter of final outcomes
  std::shared_ptr<WebhookSender> sender;        // none: "webhooks indisponibles"
  async::Semaphore limiter;                     // the game's 32 delivery places
  WebhookTimings timings;
  bool imported = false;
};

// Runs one web-hook action for a job: the request built once, sent as many times as the job asks,
// each send through the game's limiter and a delivery task of its own. A run cut short by the time
// limit fails with how many sends it made. `call` stays valid until the outcome.
boost::asio::awaitable<orchestrator::DispatchOutcome> run_webhook_action(WebhookRunContext context,
                                                                         WebhookAction action,
                                                                         const orchestrator::BridgeCall& call,
                                                                         async::CancellationToken token);

}  // namespace trovalen::custom_games
