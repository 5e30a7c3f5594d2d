#include "bridges/download_error.h"

#include "fakes/fake_http_server.h"

#include <gtest/gtest.h>

namespace trovalen::bridges {
namespace {

using namespace std::chrono_literals;

TEST(DownloadErrorText, TimeOutRedirectAndRefusedConnection) {
  testing::FakeHttpServer server;
  server.route("GET", "/slow", [](const testing::FakeHttpRequest&) {
    auto r = testing::FakeHttpResponse::text("late");
    r.header_delay = 1500ms;
    return r;
  });
  server.route("GET", "/moved", [](const testing::FakeHttpRequest&) {
    return testing::FakeHttpResponse::redirect(302, "http://127.0.0.1:1/elsewhere");
  });
  net::HttpClientOptions options;
  options.schemes = net::AllowedSchemes::http_and_https;
  options.total_timeout = 300ms;
  options.redirects = net::RedirectPolicy::rule(
      [](const std::string&, const std::vector<std::string>&) -> std::expected<void, net::RedirectRefusal> {
        return std::unexpected(net::RedirectRefusal::target("redirection interdite"));
      });
  auto client = net::HttpClient::create(options);
  ASSERT_TRUE(client);
  auto slow = client->perform({"GET", server.url("/slow")});
  ASSERT_FALSE(slow);
  EXPECT_EQ(http_error_text(slow.error()), "délai dépassé");
  auto moved = client->perform({"GET", server.url("/moved")});
  ASSERT_FALSE(moved);
  EXPECT_EQ(http_error_text(moved.error()), "téléchargement échoué (redirection interdite)");
  auto refused = client->perform({"GET", "http://127.0.0.1:1/"});
  ASSERT_FALSE(refused);
  // The transfer's own English text stays out of it.
  EXPECT_EQ(http_error_text(refused.error()), "téléchargement échoué (serveur injoignable)");
}

}  // namespace
}  // namespace trovalen::bridges
