#include "custom_games/webhook_request.h"

#include "base/text.h"
#include "catalog/render.h"
#include "custom_games/transport.h"
#include "net/url.h"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse_query.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace trovalen::custom_games {

namespace {

using orchestrator::BridgeCall;

constexpr std::string_view kHex = "0123456789ABCDEF";

bool holds_only_dots(std::string_view text) { return text.find_first_not_of('.') == std::string_view::npos; }

bool names_quantite(std::string_view text) {
  bool found = false;
  (void)catalog::render_placeholders(text, [&found](std::string_view name) {
    found = found || name == "quantite";
    return std::string();
  });
  return found;
}

// The form-urlencoded serialiser's bytes, with the space written "%20" rather than "+".
std::string form_encode(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

// The names of the query's pairs, decoded as form data.
std::vector<std::string> query_names(std::string_view query) {
  std::vector<std::string> names;
  if (query.empty()) return names;
  auto pairs = boost::urls::parse_query(boost::core::string_view(query.data(), query.size()));
  if (!pairs) return names;
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  for (const auto& pair : *pairs) names.push_back(pair.key.decode(form));
  return names;
}

std::string field_text(const Json& value) {
  if (value.is_string()) return std::string(value.get_string());
  return json::to_compact(value);
}

bool is_dot_segment(std::string_view segment) {
  std::string dots;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment.substr(i, 3) == "%2e" || segment.substr(i, 3) == "%2E") {
      dots += '.';
      i += 2;
    } else {
      dots += segment[i];
    }
  }
  return dots == "." || dots == "..";
}

// Whether the filled path keeps the template's shape: the same start, the same number of
// "/"-separated segments, and no "." or ".." segment that the probe does not have (the client
// would take such a segment as a step up the path).
bool same_path_shape(std::string_view real, std::string_view probe) {
  if (real.starts_with('/') != probe.starts_with('/')) return false;
  for (;;) {
    const std::size_t a = real.find('/');
    const std::size_t b = probe.find('/');
    if ((a == std::string_view::npos) != (b == std::string_view::npos)) return false;
    if (is_dot_segment(real.substr(0, a)) != is_dot_segment(probe.substr(0, b))) return false;
    if (a == std::string_view::npos) return true;
    real.remove_prefix(a + 1);
    probe.remove_prefix(b + 1);
  }
}

}  // namespace

bool webhook_uses_quantite(const WebhookAction& action) {
  if (names_quantite(action.url)) return true;
  return action.method == WebhookMethod::post && action.body && names_quantite(*action.body);
}

PlaceholderValues webhook_values(const BridgeCall& call, bool uses_quantite) {
  const MatchContext& event = call.event_context;
  PlaceholderValues values;
  values.nickname = text_or_default(event.nick, "viewer");
  values.gift = text_or_default(event.gift_name.value_or(""), "cadeau");
  values.message = sanitize_text(event.message.value_or(""), 200);
  if (holds_only_dots(values.message)) values.message.clear();
  values.avatar = sanitize_text(event.avatar.value_or(""), 1024);
  if (event.handle) {
    std::string_view handle = *event.handle;
    while (handle.starts_with('@')) handle.remove_prefix(1);
    values.username = sanitize_text(handle, 64);
  }
  if (holds_only_dots(values.username)) values.username = values.nickname;
  const std::uint32_t count = std::max<std::uint32_t>(call.count, 1);
  values.quantity = std::min<std::uint32_t>(count, 1000000000);
  values.diamonds = std::uint64_t{event.diamonds.value_or(0)} * (uses_quantite ? count : 1);
  return values;
}

std::vector<WebhookField> webhook_event_fields(const BridgeCall& call, const PlaceholderValues& values,
                                               std::uint64_t timestamp_ms) {
  const MatchContext& event = call.event_context;
  std::string trigger = event.source;
  if (trigger == "follow") trigger = "follower";
  if (trigger == "comment") trigger = "chat";
  std::vector<WebhookField> fields;
  fields.emplace_back("trigger", Json(trigger));
  fields.emplace_back("sender", Json(values.username));
  if (event.gift_id) fields.emplace_back("giftId", Json(*event.gift_id));
  if (event.gift_name) fields.emplace_back("giftName", Json(values.gift));
  if (event.source == "gift") fields.emplace_back("giftCount", Json(std::max<std::uint32_t>(call.count, 1)));
  fields.emplace_back("timestamp", Json(timestamp_ms));
  return fields;
}

std::expected<WebhookPlan, std::string> plan_webhook(const WebhookAction& action, const BridgeCall& call,
                                                     std::uint64_t timestamp_ms) {
  const bool uses_quantite = webhook_uses_quantite(action);
  const PlaceholderValues values = webhook_values(call, uses_quantite);
  const std::string address = catalog::render_placeholders(
      action.url, [&values](std::string_view name) { return address_placeholder_value(values, name); });
  const std::string probe = catalog::render_placeholders(action.url, &check_placeholder_value);
  const auto real = net::parse_address(address);
  const auto checked = net::parse_address(probe);
  const auto refused = [] { return std::unexpected(std::string(kInvalidWebhookAddress)); };
  if (!real || !checked) return refused();
  if (real->scheme != "http" && real->scheme != "https") return refused();
  // Never credentials on the wire, even from a game stored before its addresses were checked so.
  if (real->has_userinfo || checked->has_userinfo) return refused();
  if (checked->scheme != real->scheme || real->host.empty() || checked->host != real->host) return refused();
  if (checked->port_in_use != real->port_in_use) return refused();
  if (!same_path_shape(real->path, checked->path)) return refused();

  WebhookPlan plan;
  plan.post = action.method == WebhookMethod::post;
  plan.host = real->host;
  // The fragment never reaches the server; values are percent-encoded, so the first "?" and "#"
  // are the template's own.
  std::string_view base = address;
  base = base.substr(0, base.find('#'));
  const std::vector<WebhookField> fields = webhook_event_fields(call, values, timestamp_ms);
  if (plan.post) {
    plan.address = std::string(base);
    if (action.body) {
      plan.body = catalog::render_placeholders(
          *action.body, [&values](std::string_view name) { return body_placeholder_value(values, name); });
    } else {
      std::vector<WebhookField> sorted = fields;
      std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      boost::json::object object;
      for (auto& [key, value] : sorted) object[key] = std::move(value);
      plan.body = json::to_compact(object);
    }
  } else {
    const std::size_t mark = base.find('?');
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : base.substr(mark + 1);
    const std::vector<std::string> present = query_names(query);
    std::string appended;
    for (const auto& [key, value] : fields) {
      if (std::find(present.begin(), present.end(), key) != present.end()) continue;
      if (!appended.empty()) appended += '&';
      appended += form_encode(key) + '=' + form_encode(field_text(value));
    }
    plan.address = std::string(base.substr(0, mark));
    if (!query.empty()) {
      plan.address += fmt::format("?{}{}{}", query, appended.empty() ? "" : "&", appended);
    } else if (!appended.empty()) {
      plan.address += '?' + appended;
    }
  }

  const std::uint64_t repetitions = action_repetitions(call.params);
  std::uint64_t requested = repetitions;
  if (!uses_quantite) {
    requested = std::min<std::uint64_t>(repetitions * call.count, std::numeric_limits<std::uint32_t>::max());
  }
  plan.requested = requested;
  plan.sends = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(requested, 1, kMaxWebhookSends));
  return plan;
}

}  // namespace trovalen::custom_games
