// The client of the maker's account-link web service: whether linking is available, and the
// result of a login that the streamer finished in the browser. The service's addresses all hang
// off one base address whose path ends with "/tiktok/".
#pragma once

#include "base/json.h"
#include "net/http_client.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen {

// The built-in base address of the account-link service.
inline constexpr std::string_view kAccountServiceBase = "https://comptes.trovalen.app/tiktok/";

// Largest reply the client reads, declared or received.
inline constexpr std::uint64_t kAccountReplyMaxBytes = 524'288;
inline constexpr std::chrono::milliseconds kAccountLinkTimeout{10'000};

// The error of every operation of the client that stands in when none could be built.
inline constexpr std::string_view kLinkClientUnavailable = "client HTTP indisponible";

// What the account commands ask of the service. Operations may run concurrently.
class AccountLinkClient {
 public:
  virtual ~AccountLinkClient() = default;
  // Whether linking is available: true only for a reply {"enabled": true}.
  virtual boost::asio::awaitable<std::expected<bool, std::string>> service_enabled() = 0;
  // The service's JSON answer for the login whose secret key is `key`.
  virtual boost::asio::awaitable<std::expected<json::Json, std::string>> fetch_login_result(std::string key) = 0;
};

struct AccountLinkSettings {
  std::string base_url = std::string(kAccountServiceBase);
  std::chrono::milliseconds connect_timeout = kAccountLinkTimeout;
  std::chrono::milliseconds total_timeout = kAccountLinkTimeout;
  // Test hook, never set by the shipped program: a plain http base on 127.0.0.1 or [::1].
  bool loopback_test_mode = false;
};

// The HTTPS client of the service, on the application's shared TLS set-up.
class HttpAccountLinkClient final : public AccountLinkClient {
 public:
  HttpAccountLinkClient(std::string base_url, net::HttpClient client, boost::asio::any_io_executor pool);

  const std::string& base_url() const { return base_url_; }

  boost::asio::awaitable<std::expected<bool, std::string>> service_enabled() override;
  boost::asio::awaitable<std::expected<json::Json, std::string>> fetch_login_result(std::string key) override;

 private:
  std::string base_url_;
  net::HttpClient client_;
  boost::asio::any_io_executor pool_;
};

// Answers every operation at once with kLinkClientUnavailable, without any network access.
class UnavailableLinkClient final : public AccountLinkClient {
 public:
  boost::asio::awaitable<std::expected<bool, std::string>> service_enabled() override;
  boost::asio::awaitable<std::expected<json::Json, std::string>> fetch_login_result(std::string key) override;
};

// Whether `base` is a usable base address: https (or, in loopback test mode, http on 127.0.0.1
// or [::1]), no query or fragment, and a path that ends with "/tiktok/".
[[nodiscard]] std::expected<void, std::string> check_account_service_base(std::string_view base,
                                                                          bool loopback_test_mode);

// Builds the service's client; `pool` runs the blocking transfers.
[[nodiscard]] std::expected<std::shared_ptr<HttpAccountLinkClient>, std::string> build_account_link_client(
    const AccountLinkSettings& settings, boost::asio::any_io_executor pool);

// Reads a finished exchange as the service's JSON answer: a status other than 2xx and 400 is
// "réponse HTTP {status}", a reply over the size limit "réponse trop grande", a body that is
// not JSON "réponse illisible"; a transport failure gives its own text.
[[nodiscard]] std::expected<json::Json, std::string> read_json_reply(const net::HttpResult& result);

}  // namespace trovalen
