#include "tiktok_account/client.h"

#include "async/runtime.h"
#include "base/json.h"
#include "fakes/fake_account_service.h"
#include "fakes/fake_http_server.h"

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

namespace trovalen {
namespace {

using testing::FakeAccountService;
using testing::FakeHttpResponse;

FakeHttpResponse json_reply(std::string body, int status = 200) {
  return FakeHttpResponse::text(std::move(body), status, "application/json");
}

struct ClientFixture {
  async::Runtime runtime;
  FakeAccountService service;
  std::shared_ptr<HttpAccountLinkClient> client;

  ClientFixture() {
    AccountLinkSettings settings;
    settings.base_url = service.base_url();
    settings.loopback_test_mode = true;
    auto built = build_account_link_client(settings, runtime.blocking_pool());
    if (!built) ADD_FAILURE() << built.error();
    client = std::move(*built);
  }

  std::expected<bool, std::string> enabled() { return runtime.run_blocking(client->service_enabled()); }
  std::expected<json::Json, std::string> result(std::string key) {
    return runtime.run_blocking(client->fetch_login_result(std::move(key)));
  }
};

TEST(AccountLinkClient, StatusIsEnabledOnlyForTheBooleanTrue) {
  ClientFixture f;
  struct Case {
    FakeHttpResponse reply;
    std::expected<bool, std::string> expected;
  };
  FakeHttpResponse empty = json_reply("");
  const Case cases[] = {
      {json_reply(R"({"enabled": true})"), true},
      {json_reply(R"({"enabled": false})"), false},
      {json_reply(R"({"enabled": "true"})"), false},
      {json_reply(R"({"enabled": 1})"), false},
      {json_reply(R"({})"), false},
      {json_reply(R"([true])"), false},
      {json_reply(R"({"enabled": true})", 400), true},
      {json_reply(R"({"enabled": true})", 404), std::unexpected(std::string("réponse HTTP 404"))},
      {json_reply(R"({"enabled": true})", 503), std::unexpected(std::string("réponse HTTP 503"))},
      {empty, std::unexpected(std::string("réponse illisible"))},
      {json_reply("<html>"), std::unexpected(std::string("réponse illisible"))},
      {json_reply(R"({"enabled": true} x)"), std::unexpected(std::string("réponse illisible"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.status);
    SCOPED_TRACE(c.reply.body);
    f.service.reply_status(c.reply);
    EXPECT_EQ(f.enabled(), c.expected);
  }
  auto requests = f.service.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/tiktok/status");
  EXPECT_EQ(requests[0].header("User-Agent"), "Trovalen-ZEZA/1.0.94");
}

TEST(AccountLinkClient, ResultPostsTheKeyAndReturnsTheAnswerEvenWith400) {
  ClientFixture f;
  const std::string key(64, 'c');
  f.service.answer(FakeAccountService::token_of(key), boost::json::object{{"status", "pending"}});
  auto pending = f.result(key);
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_EQ(json::to_compact(*pending), R"({"status":"pending"})");

  auto refused = f.result("unknown-key");
  ASSERT_TRUE(refused) << "a 400 answer is read as a value";
  EXPECT_EQ(refused->at("status"), "error");

  auto requests = f.service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/tiktok/result");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), "Trovalen-ZEZA/1.0.94");
  EXPECT_EQ(json::to_compact(*json::parse_strict(requests[0].body)), R"({"k":")" + key + R"("})");

  f.service.reply_all_results(json_reply("{}", 502));
  EXPECT_EQ(f.result(key).error(), "réponse HTTP 502");
}

TEST(AccountLinkClient, RepliesAreCappedAt512KiBDeclaredOrReceived) {
  ClientFixture f;
  // A valid answer of exactly the limit.
  std::string exact = R"({"enabled":true,"pad":")";
  exact += std::string(kAccountReplyMaxBytes - exact.size() - 2, 'x') + "\"}";
  ASSERT_EQ(exact.size(), kAccountReplyMaxBytes);
  f.service.reply_status(json_reply(exact));
  EXPECT_EQ(f.enabled(), true);

  FakeHttpResponse declared;
  declared.generated_body_bytes = kAccountReplyMaxBytes + 1;
  f.service.reply_status(declared);
  EXPECT_EQ(f.enabled(), std::unexpected(std::string("réponse trop grande")));

  FakeHttpResponse chunked;
  chunked.chunked = true;
  chunked.generated_body_bytes = 4 * kAccountReplyMaxBytes;
  f.service.reply_all_results(chunked);
  EXPECT_EQ(f.result("k").error(), "réponse trop grande");
}

TEST(AccountLinkClient, TransportFailuresGiveTheirOwnText) {
  async::Runtime runtime;
  std::string closed_base;
  {
    testing::FakeHttpServer gone;
    closed_base = gone.url("/tiktok/");
  }
  AccountLinkSettings settings;
  settings.base_url = closed_base;
  settings.loopback_test_mode = true;
  auto client = build_account_link_client(settings, runtime.blocking_pool());
  ASSERT_TRUE(client) << client.error();
  auto status = runtime.run_blocking((*client)->service_enabled());
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.error().empty());
  EXPECT_FALSE(status.error().starts_with("réponse")) << status.error();
  EXPECT_FALSE(runtime.run_blocking((*client)->fetch_login_result("k")));

  UnavailableLinkClient unavailable;
  EXPECT_EQ(runtime.run_blocking(unavailable.service_enabled()).error(), "client HTTP indisponible");
  EXPECT_EQ(runtime.run_blocking(unavailable.fetch_login_result("k")).error(), "client HTTP indisponible");
}

TEST(AccountLinkClient, TheBaseAddressMustBeAnHttpsTiktokFolder) {
  struct Case {
    std::string base;
    bool loopback;
    bool accepted;
  };
  const Case cases[] = {
      {std::string(kAccountServiceBase), false, true},
      {"https://svc.example/a/tiktok/", false, true},
      {"http://svc.example/tiktok/", false, false},
      {"http://svc.example/tiktok/", true, false},
      {"http://127.0.0.1:8080/tiktok/", false, false},
      {"http://127.0.0.1:8080/tiktok/", true, true},
      {"http://[::1]:8080/tiktok/", true, true},
      {"https://svc.example/tiktok", false, false},
      {"https://svc.example/other/", false, false},
      {"https://svc.example/tiktok/?x=/tiktok/", false, false},
      {"https://user:pw@svc.example/tiktok/", false, false},
      {"/tiktok/", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(check_account_service_base(c.base, c.loopback).has_value(), c.accepted);
  }
  async::Runtime runtime;
  AccountLinkSettings plain;
  plain.base_url = "http://svc.example/tiktok/";
  EXPECT_FALSE(build_account_link_client(plain, runtime.blocking_pool()));
}

}  // namespace
}  // namespace trovalen
