#include "tiktok_account/client.h"

#include "net/http_clients.h"
#include "net/url_parts.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

namespace trovalen {

namespace asio = boost::asio;

namespace {

std::string transport_error_text(const net::HttpError& error) {
  // The client's size cap answers for both a declared length and a body that grows past it.
  if (error.kind == net::HttpErrorKind::too_large) return "réponse trop grande";
  return error.message;
}

}  // namespace

std::expected<void, std::string> check_account_service_base(std::string_view base, bool loopback_test_mode) {
  auto refused = [&](std::string_view why) {
    return std::unexpected(fmt::format("adresse du service de compte refusée ({}) : {}", why, base));
  };
  if (base.find_first_of("?#") != std::string_view::npos) return refused("requête ou fragment");
  if (!base.ends_with("/tiktok/")) return refused("chemin");
  auto parts = net::parse_url(base);
  if (!parts || parts->host.empty()) return refused("adresse invalide");
  if (parts->has_credentials) return refused("identifiants");
  const bool loopback_host = parts->host == "127.0.0.1" || parts->host == "[::1]";
  const bool allowed = parts->scheme == "https" || (loopback_test_mode && parts->scheme == "http" && loopback_host);
  if (!allowed) return refused("https exigé");
  return {};
}

std::expected<std::shared_ptr<HttpAccountLinkClient>, std::string> build_account_link_client(
    const AccountLinkSettings& settings, asio::any_io_executor pool) {
  if (auto checked = check_account_service_base(settings.base_url, settings.loopback_test_mode); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  net::HttpClientOptions options =
      net::app_client_options(net::kMakerUserAgent, settings.connect_timeout, settings.total_timeout);
  options.max_response_bytes = kAccountReplyMaxBytes;
  options.loopback_test_mode = settings.loopback_test_mode;
  auto client = net::HttpClient::create(std::move(options));
  if (!client) return std::unexpected(std::move(client.error().message));
  return std::make_shared<HttpAccountLinkClient>(settings.base_url, std::move(*client), std::move(pool));
}

std::expected<json::Json, std::string> read_json_reply(const net::HttpResult& result) {
  if (!result) return std::unexpected(transport_error_text(result.error()));
  const int status = result->status;
  // The service reports refusals as a JSON body with status 400.
  if ((status < 200 || status > 299) && status != 400) return std::unexpected(fmt::format("réponse HTTP {}", status));
  if (result->body.size() > kAccountReplyMaxBytes) return std::unexpected(std::string("réponse trop grande"));
  auto parsed = json::parse_strict(result->body);
  if (!parsed) return std::unexpected(std::string("réponse illisible"));
  return std::move(*parsed);
}

HttpAccountLinkClient::HttpAccountLinkClient(std::string base_url, net::HttpClient client, asio::any_io_executor pool)
    : base_url_(std::move(base_url)), client_(std::move(client)), pool_(std::move(pool)) {}

asio::awaitable<std::expected<bool, std::string>> HttpAccountLinkClient::service_enabled() {
  net::HttpRequest request;
  request.method = "GET";
  request.url = base_url_ + "status";
  request.headers.set("Accept", "application/json");
  net::HttpResult result = co_await client_.async_perform(std::move(request), pool_);
  auto reply = read_json_reply(result);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  const auto* object = reply->if_object();
  const json::Json* enabled = object ? object->if_contains("enabled") : nullptr;
  co_return enabled != nullptr && enabled->is_bool() && enabled->get_bool();
}

asio::awaitable<std::expected<json::Json, std::string>> HttpAccountLinkClient::fetch_login_result(std::string key) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = base_url_ + "result";
  request.headers.set("Content-Type", "application/json");
  request.headers.set("Accept", "application/json");
  request.body = boost::json::serialize(boost::json::object{{"k", key}});
  net::HttpResult result = co_await client_.async_perform(std::move(request), pool_);
  co_return read_json_reply(result);
}

asio::awaitable<std::expected<bool, std::string>> UnavailableLinkClient::service_enabled() {
  co_return std::unexpected(std::string(kLinkClientUnavailable));
}

asio::awaitable<std::expected<json::Json, std::string>> UnavailableLinkClient::fetch_login_result(std::string) {
  co_return std::unexpected(std::string(kLinkClientUnavailable));
}

}  // namespace trovalen
