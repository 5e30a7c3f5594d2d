// The signing service's literal values, written out here rather than taken from
// tiktok/sign_protocol.h, so that a wrong constant fails a test instead of being compared with
// itself.
#include "tiktok/eulerstream.h"
#include "tiktok/sign_protocol.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::tiktok {
namespace {

namespace sp = sign_protocol;
using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

constexpr std::string_view kSignerAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/89.0.4389.90 "
    "Safari/537.36";

TEST(SignProtocolValues, RequestAnswerAndCookieNamesHoldTheDocumentedValues) {
  struct Case {
    std::string_view name;
    std::string_view value;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      // The request: GET "/webcast/rooms/<room>/connect" with four query pairs.
      {"rooms path", sp::kRoomsPath, "/webcast/rooms/"},
      {"connect suffix", sp::kConnectSuffix, "/connect"},
      {"client key", sp::kClientKey, "client"},
      {"client name", sp::kClientName, "castwell-client"},
      {"user agent key", sp::kUserAgentKey, "user_agent"},
      {"platform key", sp::kPlatformKey, "platform"},
      {"platform value", sp::kPlatformValue, "web"},
      {"client enter key", sp::kClientEnterKey, "client_enter"},
      {"client enter value", sp::kClientEnterValue, "true"},
      {"user agent", sp::kUserAgent, kSignerAgent},
      {"user agent brand", sp::kUserAgentBrand, "Mozilla/"},
      {"accept header", sp::kAcceptHeader, "Accept"},
      {"accept value", sp::kAcceptValue, "application/x-protobuf, application/json"},
      {"api key header", sp::kApiKeyHeader, "X-Api-Key"},
      // The answer's headers.
      {"cookies header", sp::kCookiesHeader, "x-set-tt-cookie"},
      {"retry-after header", sp::kRetryAfterHeader, "retry-after"},
      {"ratelimit-reset header", sp::kRateLimitResetHeader, "ratelimit-reset"},
      // The data-centre cookie added when the service names none.
      {"target idc cookie", sp::kTargetIdcCookie, "tt-target-idc"},
      {"target idc default", sp::kTargetIdcDefault, "useast1a"},
      // The WebSocket address's two per-call keys and its final pair.
      {"browser version key", sp::kBrowserVersionKey, "browser_version"},
      {"room id key", sp::kRoomIdKey, "room_id"},
      {"trailing pair", sp::kTrailingVersionPair, "version_code=270000"},
      // The service's host is this program's choice; https and the final "/" are required.
      {"api base", sp::kApiBase, "https://tiktok.eulerstream.com/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, c.expected) << c.name;
  }
  EXPECT_EQ(sp::kMaxAnswerBytes, std::size_t{2097152});
  EXPECT_EQ(sp::kMaxServiceMessageChars, std::size_t{160});
  EXPECT_EQ(std::vector<std::string_view>(sp::kCookieAttributes.begin(), sp::kCookieAttributes.end()),
            (std::vector<std::string_view>{"path", "domain", "secure", "expires", "max-age", "samesite", "httponly",
                                           "priority"}));
}

TEST(SignProtocolValues, TheSocketParametersKeepTheirValuesAndOrder) {
  const Pairs expected = {
      {"aid", "1988"},
      {"app_language", "en"},
      {"app_name", "tiktok_web"},
      {"browser_platform", "Win32"},
      {"browser_language", "en-US"},
      {"browser_name", "Mozilla"},
      {"browser_online", "true"},
      {"cookie_enabled", "true"},
      {"tz_name", "Europe/Paris"},
      {"device_platform", "web"},
      {"identity", "audience"},
      {"zeza_id", "12"},
      {"sup_ws_ds_opt", "1"},
      {"update_version_code", "2.0.0"},
      {"version_code", "180800"},
      {"client_enter", "1"},
      {"ws_direct", "1"},
      {"did_rule", "3"},
      {"webcast_language", "en"},
      {"screen_height", "1080"},
      {"screen_width", "1920"},
      {"heartbeat_duration", "10000"},
      {"resp_content_type", "protobuf"},
      {"history_comment_count", "6"},
  };
  EXPECT_EQ(Pairs(sp::kSocketParams.begin(), sp::kSocketParams.end()), expected);

  // The shipped signer's defaults, and the query it builds with them when the service names no
  // route parameter: the 24 fixed pairs, then browser_version (the agent without "Mozilla/", 106
  // characters) and the room.
  const SignerOptions defaults;
  EXPECT_EQ(defaults.api_base, "https://tiktok.eulerstream.com/");
  EXPECT_EQ(defaults.user_agent, kSignerAgent);
  EXPECT_EQ(kSignerAgent.substr(8).size(), 106u);
  EXPECT_EQ(websocket_query({}, "7123", defaults.user_agent),
            "aid=1988&app_language=en&app_name=tiktok_web&browser_platform=Win32&browser_language=en-US&"
            "browser_name=Mozilla&browser_online=true&cookie_enabled=true&tz_name=Europe%2FParis&device_platform=web&"
            "identity=audience&zeza_id=12&sup_ws_ds_opt=1&update_version_code=2.0.0&version_code=180800&"
            "client_enter=1&ws_direct=1&did_rule=3&webcast_language=en&screen_height=1080&screen_width=1920&"
            "heartbeat_duration=10000&resp_content_type=protobuf&history_comment_count=6&browser_version=5.0%20%"
            "28Windows%20NT%2010.0%3B%20Win64%3B%20x64%29%20AppleWebKit%2F537.36%20%28KHTML%2C%20like%20Gecko%29%"
            "20Chrome%2F89.0.4389.90%20Safari%2F537.36&room_id=7123");
}

TEST(SignProtocolValues, TransportFailuresHaveTheirFrenchTexts) {
  struct Case {
    net::HttpErrorKind kind;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      {net::HttpErrorKind::timeout, "EulerStream ne répond pas (délai dépassé)"},
      {net::HttpErrorKind::connect, "EulerStream injoignable (connexion impossible)"},
      {net::HttpErrorKind::other, "requête EulerStream échouée"},
  };
  for (const auto& c : cases) {
    net::HttpError error;
    error.kind = c.kind;
    EXPECT_EQ(signing_error_text(error), c.text);
  }
}

}  // namespace
}  // namespace trovalen::tiktok
