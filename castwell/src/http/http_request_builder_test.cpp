#include "http/http_request_builder.h"

#include "core/client_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace castwell::http {
namespace {

// The pairs of a rendered query, in a map (their order is not defined).
std::multimap<std::string, std::string> pairs_of(const std::string& url) {
  std::multimap<std::string, std::string> out;
  const auto q = url.find('?');
  std::string query = q == std::string::npos ? std::string() : url.substr(q + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string pair = query.substr(0, amp);
    query = amp == std::string::npos ? std::string() : query.substr(amp + 1);
    const auto eq = pair.find('=');
    out.emplace(pair.substr(0, eq), eq == std::string::npos ? std::string() : pair.substr(eq + 1));
  }
  return out;
}

TEST(HttpRequestBuilderTest, FullUrlEncodesValuesButNotNames) {
  WebcastRequest request;
  request.url = "https://host/a";
  EXPECT_EQ(request.full_url(), "https://host/a");

  request.with_param("v", "a b+c/\xC3\xA9").with_param("empty", "");
  const auto pairs = pairs_of(request.full_url());
  EXPECT_EQ(pairs.find("v")->second, "a%20b%2Bc%2F%C3%A9");
  EXPECT_EQ(pairs.find("empty")->second, "");

  WebcastRequest raw_name;
  raw_name.url = "https://host/a?x=1";
  raw_name.with_param("a&b", "1");
  EXPECT_EQ(raw_name.full_url(), "https://host/a?x=1?a&b=1");
}

TEST(HttpRequestBuilderTest, DefaultsHoldTheDocumentedTablesAndAParamIsReplacedNotRepeated) {
  const TextMap params = default_webcast_params();
  EXPECT_EQ(params.size(), 32u);
  EXPECT_EQ(
      params.at("browser_version"),
      "5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0.5005.63 Safari/537.36");
  EXPECT_EQ(params.at("referer"), params.at("root_referer"));
  EXPECT_EQ(params.at("msToken"), "");
  const TextMap headers = default_webcast_headers();
  EXPECT_EQ(headers.size(), 7u);
  EXPECT_EQ(headers.at("Referer"), headers.at("Origin") + "/");
  EXPECT_EQ(headers.at("Accept-Language"), "en-US,en; q=0.9");

  WebcastRequest request = request_from_settings(default_client_settings("someone"));
  request.with_url("https://host/x").with_param("cursor", "abc");
  const std::string url = request.full_url();
  EXPECT_EQ(std::count(url.begin(), url.end(), '&'), 31);
  const auto pairs = pairs_of(url);
  EXPECT_EQ(pairs.count("cursor"), 1u);
  EXPECT_EQ(pairs.find("cursor")->second, "abc");
}

TEST(HttpRequestBuilderTest, BuiltRequestsCarryHeadersAndCookiesAndRefuseControlCharacters) {
  WebcastRequest request;
  request.url = "https://host/x";
  request.headers = {{"Accept", "a"}};
  request.cookies = {{"ttwid", "1"}};
  request.timeout = std::chrono::milliseconds(1234);
  PreparedRequest prepared = build_http_request(request);
  ASSERT_FALSE(prepared.error);
  EXPECT_EQ(prepared.request.method, "GET");
  EXPECT_EQ(prepared.request.url, "https://host/x");
  EXPECT_EQ(prepared.request.headers.get("Accept"), "a");
  EXPECT_EQ(prepared.request.headers.get("Cookie"), "ttwid=1");
  EXPECT_EQ(prepared.timeout.count(), 1234);

  WebcastRequest bad_value = request;
  bad_value.headers = {{"X", "a\r\nInjected: 1"}};
  EXPECT_TRUE(build_http_request(bad_value).error);
  WebcastRequest bad_name = request;
  bad_name.headers = {{"X Y", "a"}};
  EXPECT_TRUE(build_http_request(bad_name).error);
  WebcastRequest bad_cookie = request;
  bad_cookie.cookies = {{"a", "b\nc"}};
  EXPECT_TRUE(build_http_request(bad_cookie).error);
  WebcastRequest relative = request;
  relative.url = "/only/a/path";
  EXPECT_TRUE(build_http_request(relative).error);
}

TEST(HttpRequestBuilderTest, BorrowedHeadersAreTheFourExactNames) {
  auto kept = webcast_http_headers(default_webcast_headers());
  std::ranges::sort(kept);
  std::vector<std::string> names;
  for (const auto& [name, value] : kept) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Accept-Language", "Origin", "Referer", "User-Agent"}));
  EXPECT_TRUE(webcast_http_headers({{"user-agent", "x"}, {"origin", "y"}}).empty());
}

}  // namespace
}  // namespace castwell::http
