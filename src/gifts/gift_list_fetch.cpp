#include "gifts/gift_list_fetch.h"

#include "base/text.h"
#include "gifts/internal/address.h"
#include "net/network_failure.h"
#include "net/url_parts.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <unordered_set>

namespace trovalen::gifts {
namespace {

using json::Json;

constexpr std::uint64_t kMaxReplyBytes = 5'242'880;
constexpr std::size_t kMaxRefusalMessageChars = 120;

constexpr std::array<std::string_view, 20> kBaseQueryKeys = {"aid",
                                                             "app_language",
                                                             "app_name",
                                                             "browser_language",
                                                             "browser_name",
                                                             "browser_online",
                                                             "browser_platform",
                                                             "browser_version",
                                                             "cookie_enabled",
                                                             "device_platform",
                                                             "focus_state",
                                                             "from_page",
                                                             "history_len",
                                                             "is_fullscreen",
                                                             "is_page_visible",
                                                             "screen_height",
                                                             "screen_width",
                                                             "tz_name",
                                                             "update_version_code",
                                                             "webcast_sdk_version"};

// Keys the request sets itself (or never sends) whatever the base pairs say.
constexpr std::array<std::string_view, 16> kReplacedQueryKeys = {
    "aid",           "app_language",     "app_name",       "browser_language",
    "browser_name",  "browser_platform", "cookie_enabled", "device_platform",
    "language",      "priority_region",  "region",         "room_id",
    "screen_height", "screen_width",     "tz_name",        "webcast_language"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kFixedQuery = {{
    {"aid", "1988"},
    {"app_name", "tiktok_web"},
    {"device_platform", "web"},
    {"browser_language", "fr-FR"},
    {"browser_name", "Mozilla"},
    {"browser_platform", "Win32"},
    {"region", "FR"},
    {"priority_region", "FR"},
    {"language", "fr"},
    {"app_language", "fr-FR"},
    {"webcast_language", "fr"},
    {"tz_name", "Europe/Paris"},
    {"cookie_enabled", "true"},
    {"screen_width", "1920"},
    {"screen_height", "1080"},
}};

constexpr std::array<std::string_view, 4> kForwardedHeaders = {"Origin", "Referer", "User-Agent", "Accept-Language"};

// Headers the request never takes from the client's defaults: credentials, and the ones it sets.
constexpr std::array<std::string_view, 8> kDroppedHeaders = {
    "cookie", "x-tt-token", "authorization", "proxy-authorization",
    "accept", "referer",    "user-agent",    "accept-language"};

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/129.0.0.0 Safari/537.36";

template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

TextPairs sorted(TextPairs pairs) {
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// An unsigned decimal text: an optional "+", then digits only, without overflow.
std::optional<std::uint64_t> unsigned_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A non-negative JSON integer, or an unsigned decimal text.
std::optional<std::uint64_t> id_value(const Json* value) {
  if (!value) return std::nullopt;
  if (const auto* u = value->if_uint64()) return *u;
  if (const auto* i = value->if_int64())
    return *i >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*i)) : std::nullopt;
  if (const auto* s = value->if_string()) return unsigned_text(std::string_view(s->data(), s->size()));
  return std::nullopt;
}

const Json* member(const Json* value, std::string_view key) {
  if (!value) return nullptr;
  const auto* object = value->if_object();
  return object ? object->if_contains(key) : nullptr;
}

std::optional<SeenGift> read_gift(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = id_value(member(&value, "id"));
  if (!id || *id == 0) return std::nullopt;
  SeenGift gift;
  gift.id = *id;
  if (const Json* name = member(&value, "name"); name && name->is_string()) gift.name = std::string(name->get_string());
  if (const Json* diamonds = member(&value, "diamond_count")) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (const auto* u = diamonds->if_uint64()) gift.diamonds = static_cast<std::uint32_t>(std::min(*u, kMax));
    if (const auto* i = diamonds->if_int64(); i && *i >= 0) {
      gift.diamonds = static_cast<std::uint32_t>(std::min(static_cast<std::uint64_t>(*i), kMax));
    }
  }
  const Json* type = member(&value, "type");
  const Json* combo = member(&value, "combo");
  if (type && ((type->is_int64() && type->get_int64() == 1) || (type->is_uint64() && type->get_uint64() == 1))) {
    gift.streakable = true;
  } else if (combo && combo->is_bool()) {
    gift.streakable = combo->get_bool();
  }
  if (const Json* list = member(member(&value, "image"), "url_list")) gift.image_url = first_https_url(*list);
  if (!gift.image_url) {
    if (const Json* list = member(member(&value, "icon"), "url_list")) gift.image_url = first_https_url(*list);
  }
  const Json* property = member(member(&value, "tracker_params"), "gift_property");
  gift.audio = property && property->is_string() && property->get_string() == "audio_gift";
  gift.effect_id = id_value(member(&value, "primary_effect_id")).value_or(0);
  return gift;
}

}  // namespace

TextPairs live_client_default_query() {
  return {
      {"browser_online", "true"},
      {"browser_version",
       "5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0.5005.63 Safari/537.36"},
      {"focus_state", "true"},
      {"from_page", "user"},
      {"history_len", "4"},
      {"is_fullscreen", "false"},
      {"is_page_visible", "true"},
      {"update_version_code", "1.3.0"},
      {"webcast_sdk_version", "1.3.0"},
  };
}

TextPairs live_client_default_headers() { return {{"Origin", std::string(kSiteOrigin)}}; }

TextPairs webcast_query_params(const TextPairs& client_defaults) {
  TextPairs kept;
  for (const auto& pair : client_defaults) {
    if (one_of(pair.first, kBaseQueryKeys)) kept.push_back(pair);
  }
  return sorted(std::move(kept));
}

TextPairs webcast_header_pairs(const TextPairs& client_defaults) {
  TextPairs kept;
  for (const auto& pair : client_defaults) {
    if (one_of(pair.first, kForwardedHeaders)) kept.push_back(pair);
  }
  return sorted(std::move(kept));
}

std::expected<void, std::string> check_gift_list_url(std::string_view address, bool local_test) {
  auto parsed = internal::parse_address(address);
  if (!parsed) return std::unexpected(std::string("point d'accès non autorisé : null"));
  const net::UrlParts& parts = parsed->parts;
  if (parsed->user_name || parsed->password) return std::unexpected(std::string("identifiants refusés"));
  if (local_test) {
    if (parts.scheme == "http" && parts.host == "127.0.0.1") return {};
    return std::unexpected(fmt::format("hors politique de test : {}", parts.url));
  }
  const bool port_ok = !parts.explicit_port || parts.port == 443;
  if (ascii_iequals(parts.host, kWebcastApiHost) && !internal::is_ip_literal(parts.host) && parts.scheme == "https" &&
      port_ok && parsed->path == kGiftListPath) {
    return {};
  }
  return std::unexpected(fmt::format("point d'accès non autorisé : {}", internal::ascii_origin(parts)));
}

std::optional<std::string> first_https_url(const Json& value) {
  const auto* array = value.if_array();
  if (!array) return std::nullopt;
  for (const Json& element : *array) {
    const auto* text = element.if_string();
    if (text && text->size() >= 8 && std::string_view(text->data(), text->size()).starts_with("https://")) {
      return std::string(text->data(), text->size());
    }
  }
  return std::nullopt;
}

std::string fetch_error_text(const net::HttpError& error) {
  return net::request_failure_text(error, "TikTok injoignable");
}

std::string unreadable_json_error_text() { return "réponse illisible (JSON attendu)"; }

std::expected<std::vector<SeenGift>, std::string> read_gift_list_reply(std::string_view body) {
  auto parsed = json::parse_strict(body);
  if (!parsed) return std::unexpected(unreadable_json_error_text());
  const Json& root = *parsed;

  // A refusal by the API: a non-zero status code that fits a signed 64-bit number.
  std::int64_t code = 0;
  if (const Json* status = member(&root, "status_code")) {
    if (const auto* i = status->if_int64()) code = *i;
    if (const auto* u = status->if_uint64();
        u && *u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      code = static_cast<std::int64_t>(*u);
    }
  }
  const Json* data = member(&root, "data");
  if (code != 0) {
    std::string message;
    if (const Json* text = member(data, "message"); text && text->is_string()) {
      message = std::string(text->get_string());
    } else if (const Json* root_text = member(&root, "message"); root_text && root_text->is_string()) {
      message = std::string(root_text->get_string());
    }
    message = std::string(first_chars(message, kMaxRefusalMessageChars));
    return std::unexpected(
        fmt::format("TikTok a refusé la liste (code {}{}{})", code, message.empty() ? "" : " : ", message));
  }

  std::vector<SeenGift> gifts;
  std::unordered_set<std::uint64_t> seen;
  auto take_all = [&](const Json* list) {
    const auto* array = list ? list->if_array() : nullptr;
    if (!array) return;
    for (const Json& element : *array) {
      auto gift = read_gift(element);
      if (gift && seen.insert(gift->id).second) gifts.push_back(std::move(*gift));
    }
  };
  take_all(member(data, "gifts"));
  if (const Json* pages = member(data, "pages"); pages && pages->is_array()) {
    for (const Json& page : pages->get_array()) take_all(member(&page, "gifts"));
  }
  if (gifts.empty()) return std::unexpected(std::string("liste de cadeaux vide ou format inconnu"));
  return gifts;
}

std::expected<std::shared_ptr<WebcastGiftListFetcher>, std::string> WebcastGiftListFetcher::create(
    GiftListFetcherSettings settings, asio::any_io_executor pool) {
  if (auto checked = check_gift_list_url(settings.list_url, settings.local_test); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  net::HttpClientOptions options;
  options.connect_timeout = settings.connect_timeout;
  options.total_timeout = settings.total_timeout;
  options.redirects = net::RedirectPolicy::none();
  options.schemes = net::AllowedSchemes::https_only;
  options.max_response_bytes = kMaxReplyBytes;
  options.loopback_test_mode = settings.local_test;
  auto client = net::HttpClient::create(std::move(options));
  if (!client) return std::unexpected(client.error().message);
  return std::shared_ptr<WebcastGiftListFetcher>(
      new WebcastGiftListFetcher(std::move(settings), std::move(*client), std::move(pool)));
}

WebcastGiftListFetcher::WebcastGiftListFetcher(GiftListFetcherSettings settings, net::HttpClient client,
                                               asio::any_io_executor pool)
    : settings_(std::move(settings)),
      base_query_(webcast_query_params(settings_.client_query)),
      header_pairs_(webcast_header_pairs(settings_.client_headers)),
      client_(std::move(client)),
      pool_(std::move(pool)) {}

std::string WebcastGiftListFetcher::request_url(const std::optional<std::string>& user_name) const {
  std::optional<std::string> room_id;
  if (user_name && settings_.room_id) {
    room_id = settings_.room_id(*user_name);
    if (room_id && (room_id->empty() ||
                    !std::all_of(room_id->begin(), room_id->end(), [](char c) { return c >= '0' && c <= '9'; }))) {
      room_id.reset();
    }
  }
  std::string url = settings_.list_url;
  if (auto query = url.find_first_of("?#"); query != std::string::npos) url.resize(query);
  char separator = '?';
  auto append = [&](std::string_view key, std::string_view value) {
    url.push_back(separator);
    separator = '&';
    url += net::form_encode(key);
    url.push_back('=');
    url += net::form_encode(value);
  };
  for (const auto& [key, value] : base_query_) {
    if (!one_of(std::string_view(key), kReplacedQueryKeys)) append(key, value);
  }
  for (const auto& [key, value] : kFixedQuery) append(key, value);
  if (room_id) append("room_id", *room_id);
  return url;
}

net::HttpHeaders WebcastGiftListFetcher::request_headers() const {
  net::HttpHeaders headers;
  headers.add("Accept", "application/json");
  for (const auto& [name, value] : header_pairs_) {
    bool dropped = false;
    for (std::string_view excluded : kDroppedHeaders) dropped = dropped || ascii_iequals(name, excluded);
    if (!dropped) headers.add(name, value);
  }
  headers.add("User-Agent", std::string(kUserAgent));
  headers.add("Referer", std::string(kSiteRootUrl));
  headers.add("Accept-Language", "fr-FR,fr;q=0.9");
  return headers;
}

asio::awaitable<GiftListAnswer> WebcastGiftListFetcher::fetch_gift_list(std::optional<std::string> user_name) {
  net::HttpRequest request;
  request.method = "GET";
  request.url = request_url(user_name);
  if (auto checked = check_gift_list_url(request.url, settings_.local_test); !checked) {
    co_return std::unexpected(std::move(checked.error()));
  }
  request.headers = request_headers();
  net::HttpResult result = co_await client_.async_perform(std::move(request), pool_);
  if (!result) co_return std::unexpected(fetch_error_text(result.error()));
  if (result->status < 200 || result->status > 299) co_return std::unexpected(fmt::format("HTTP {}", result->status));
  auto gifts = read_gift_list_reply(result->body);
  if (!gifts) co_return std::unexpected(std::move(gifts.error()));
  co_return std::optional<std::vector<SeenGift>>(std::move(*gifts));
}

asio::awaitable<GiftListAnswer> DisabledGiftListFetcher::fetch_gift_list(std::optional<std::string>) {
  co_return std::optional<std::vector<SeenGift>>();
}

}  // namespace trovalen::gifts
