// What a custom game's web-hook action sends for one job: the placeholder values taken from the
// event, the fields that describe it, and the request built once per run (the address filled and
// checked so that no value can move it to another server or path depth, the fields in the query
// of a GET or as the JSON body of a POST), with the number of sends the job asks for.
#pragma once

#include "base/json.h"
#include "custom_games/placeholders.h"
#include "custom_games/records.h"
#include "orchestrator/dispatch_records.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::custom_games {

inline constexpr std::string_view kInvalidWebhookAddress = "adresse du webhook invalide";
inline constexpr std::uint32_t kMaxWebhookSends = 100000;

// Whether the address template, or the body template of a POST, holds the placeholder named
// exactly "quantite" (the whole quantity then travels in one request).
[[nodiscard]] bool webhook_uses_quantite(const WebhookAction& action);

// The placeholder values of one job; `uses_quantite` multiplies the diamonds by the quantity.
[[nodiscard]] PlaceholderValues webhook_values(const orchestrator::BridgeCall& call, bool uses_quantite);

// The fields that describe the event, in order: trigger, sender, giftId, giftName, giftCount,
// timestamp (the absent ones left out).
using WebhookField = std::pair<std::string, Json>;
[[nodiscard]] std::vector<WebhookField> webhook_event_fields(const orchestrator::BridgeCall& call,
                                                             const PlaceholderValues& values,
                                                             std::uint64_t timestamp_ms);

// One run's request and sends.
struct WebhookPlan {
  bool post = false;
  std::string address;              // filled, checked, fields appended to the query of a GET
  std::optional<std::string> body;  // present for every POST
  std::string host;                 // the address's host as parsed ("[::1]" for IPv6)
  std::uint64_t requested = 1;      // sends the job asked for
  std::uint32_t sends = 1;          // sends that will be made (at most 100000)
};

// The plan of one run, or kInvalidWebhookAddress when the filled address is refused.
[[nodiscard]] std::expected<WebhookPlan, std::string> plan_webhook(const WebhookAction& action,
                                                                   const orchestrator::BridgeCall& call,
                                                                   std::uint64_t timestamp_ms);

}  // namespace trovalen::custom_games
