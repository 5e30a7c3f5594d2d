// The client of the Valorant statistics service: the three requests of one account, made with
// the streamer's key over https to the service's host only (no redirect is followed, so the key
// never reaches another host), and their answers read into the account's statistics.
#pragma once

#include "net/http_client.h"
#include "overlay_store/settings_feeds.h"
#include "valorant/service_hosts.h"
#include "valorant/stats_reading.h"
#include "valorant/stats_records.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::valorant {

// The largest answer read; a longer one fails as the service's.
inline constexpr std::uint64_t kMaxStatsAnswerBytes = 4 * 1024 * 1024;

// The statistics client's settings: the shared TLS recipe, the maker's user agent, 8 s to
// connect, 30 s for a whole request, https only, no redirect, answers of 4 MiB at most.
[[nodiscard]] net::HttpClientOptions stats_client_options(const ValorantTestNetwork& test_network = {});
[[nodiscard]] std::expected<net::HttpClient, net::HttpError> build_stats_client(
    const ValorantTestNetwork& test_network = {});

// One GET of `url` with the key (blocking): the answer classified, a failure before any answer
// an upstream failure. Logs transport failures and 5xx answers without the key.
[[nodiscard]] FetchResult valorant_stats_request(const net::HttpClient& client, const std::string& url,
                                                 const std::string& api_key);

// The account's three requests at once on the blocking pool, their answers assembled.
boost::asio::awaitable<StatsOutcome> fetch_valorant_stats(net::HttpClient client, boost::asio::any_io_executor pool,
                                                          std::string api_key, std::string name, std::string tag,
                                                          overlay_store::ValorantRegion region);

}  // namespace trovalen::valorant
