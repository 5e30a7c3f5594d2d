// The platform's current gift list (ids, names, prices, pictures, animation ids), read from the
// gift list endpoint of the webcast API that the platform's web client uses: one GET answered
// with JSON.
#pragma once

#include "base/json.h"
#include "gifts/catalogue.h"
#include "net/http_client.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::gifts {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// The gift list endpoint and the web site whose pages call it.
inline constexpr std::string_view kWebcastApiHost = "webcast.tiktok.com";
inline constexpr std::string_view kGiftListPath = "/webcast/gift/list/";
inline constexpr std::string_view kGiftListUrl = "https://webcast.tiktok.com/webcast/gift/list/";
inline constexpr std::string_view kSiteRootUrl = "https://www.tiktok.com/";
inline constexpr std::string_view kSiteOrigin = "https://www.tiktok.com";

// The room id of the live that is connected when `user_name` is the connected user.
using RoomIdLookup = std::function<std::optional<std::string>(const std::string& user_name)>;

// The live client's default query pairs and headers that the list request starts from.
TextPairs live_client_default_query();
TextPairs live_client_default_headers();

// The base query pairs: the pairs of the 20 browser and page keys the request may carry, sorted
// by key, then value.
[[nodiscard]] TextPairs webcast_query_params(const TextPairs& client_defaults);

// The header pairs named exactly Origin, Referer, User-Agent or Accept-Language, sorted the same way.
[[nodiscard]] TextPairs webcast_header_pairs(const TextPairs& client_defaults);

// Whether an address is the gift list endpoint (https, the webcast host, port 443, the exact
// path; the query is not looked at); the refusal text otherwise. With `local_test` only plain
// http to 127.0.0.1 is accepted (tests).
[[nodiscard]] std::expected<void, std::string> check_gift_list_url(std::string_view address, bool local_test);

// The first element of a JSON array that is a text of at least 8 bytes starting with "https://".
[[nodiscard]] std::optional<std::string> first_https_url(const json::Json& value);

// The French words of a failed list request, from its kind (the transfer's own text is
// libcurl's English): "pas de connexion à internet", "TikTok injoignable", "délai dépassé",
// "connexion sécurisée impossible", "réponse trop volumineuse", else "requête échouée".
[[nodiscard]] std::string fetch_error_text(const net::HttpError& error);

// "réponse illisible (JSON attendu)".
[[nodiscard]] std::string unreadable_json_error_text();

// Reads a reply body into gifts, in reply order, first occurrence of an id winning; the French
// error when the body is no JSON, the API refused, or no gift could be read.
[[nodiscard]] std::expected<std::vector<SeenGift>, std::string> read_gift_list_reply(std::string_view body);

// How the list fetcher is built. The shipped program keeps the defaults except `room_id`.
struct GiftListFetcherSettings {
  std::string list_url = std::string(kGiftListUrl);
  TextPairs client_query = live_client_default_query();
  TextPairs client_headers = live_client_default_headers();
  RoomIdLookup room_id;
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds total_timeout{30'000};
  // Test hooks, never set by the shipped program: plain http to 127.0.0.1 only.
  bool local_test = false;
};

// The HTTP gift list source: immutable, one independent request per fetch; never answers "no list".
class WebcastGiftListFetcher final : public GiftListFetcher {
 public:
  // Checks the address and builds the client (https only, no redirects, time-outs, 5 MiB cap);
  // the error text otherwise. `pool` runs the blocking transfers.
  [[nodiscard]] static std::expected<std::shared_ptr<WebcastGiftListFetcher>, std::string> create(
      GiftListFetcherSettings settings, asio::any_io_executor pool);

  asio::awaitable<GiftListAnswer> fetch_gift_list(std::optional<std::string> user_name) override;

  // The address a fetch for `user_name` requests.
  [[nodiscard]] std::string request_url(const std::optional<std::string>& user_name) const;
  // The headers a fetch sends, in order.
  [[nodiscard]] net::HttpHeaders request_headers() const;

 private:
  WebcastGiftListFetcher(GiftListFetcherSettings settings, net::HttpClient client, asio::any_io_executor pool);

  GiftListFetcherSettings settings_;
  TextPairs base_query_;
  TextPairs header_pairs_;
  net::HttpClient client_;
  asio::any_io_executor pool_;
};

// The switched-off source: every fetch answers "no list" at once.
class DisabledGiftListFetcher final : public GiftListFetcher {
 public:
  asio::awaitable<GiftListAnswer> fetch_gift_list(std::optional<std::string> user_name) override;
};

}  // namespace trovalen::gifts
