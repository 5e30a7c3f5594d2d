#include "valorant/stats_client.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "net/http_clients.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <chrono>
#include <tuple>
#include <utility>

namespace trovalen::valorant {
namespace {

using namespace std::chrono_literals;

constexpr auto stats_client_log = logging::logger<"trovalen_app::overlays_v2::valorant">;

std::string_view transport_failure(const net::HttpError& error) {
  switch (error.kind) {
    case net::HttpErrorKind::timeout: return "délai dépassé";
    case net::HttpErrorKind::connect: return "connexion impossible";
    default: return "requête échouée";
  }
}

}  // namespace

net::HttpClientOptions stats_client_options(const ValorantTestNetwork& test_network) {
  net::HttpClientOptions options = net::app_client_options(net::kMakerUserAgent, 8s, 30s, net::RedirectPolicy::none());
  options.max_response_bytes = kMaxStatsAnswerBytes;
  apply_test_network(options, test_network);
  return options;
}

std::expected<net::HttpClient, net::HttpError> build_stats_client(const ValorantTestNetwork& test_network) {
  return net::HttpClient::create(stats_client_options(test_network));
}

FetchResult valorant_stats_request(const net::HttpClient& client, const std::string& url, const std::string& api_key) {
  net::HttpRequest request;
  request.url = url;
  // The key as the streamer pasted it, with no scheme word: what the service expects.
  request.headers.set("Authorization", api_key);
  request.headers.set("accept", "application/json");
  net::HttpResult answer = client.perform(request);
  if (!answer) {
    stats_client_log().info("valorant : service des stats : {}", transport_failure(answer.error()));
    return StatsFailure{StatsProblem::upstream, std::nullopt};
  }
  if (answer->status >= 500) stats_client_log().info("valorant : service des stats : réponse HTTP {}", answer->status);
  const auto retry_after = answer->headers.get("retry-after");
  return classify_answer(answer->status, retry_after ? std::optional<std::string_view>(*retry_after) : std::nullopt,
                         answer->body);
}

boost::asio::awaitable<StatsOutcome> fetch_valorant_stats(net::HttpClient client, boost::asio::any_io_executor pool,
                                                          std::string api_key, std::string name, std::string tag,
                                                          overlay_store::ValorantRegion region) {
  using namespace boost::asio::experimental::awaitable_operators;
  const AccountUrls urls = account_urls(kStatsBase, name, tag, region);
  auto request = [&client, &api_key](const std::string& url) {
    return [&client, &api_key, &url] { return valorant_stats_request(client, url, api_key); };
  };
  auto mmr = async::spawn_blocking(pool, request(urls.mmr));
  auto history = async::spawn_blocking(pool, request(urls.history));
  auto matches = async::spawn_blocking(pool, request(urls.matches));
  auto results = co_await (std::move(mmr) && std::move(history) && std::move(matches));
  co_return combine_results(std::get<0>(results), std::get<1>(results), std::get<2>(results), name, tag);
}

}  // namespace trovalen::valorant
