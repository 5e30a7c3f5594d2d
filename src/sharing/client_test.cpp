#include "sharing/client.h"

#include "async/runtime.h"
#include "fakes/fake_share_server.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace trovalen::sharing {
namespace client_test {

namespace bj = boost::json;
using testing::FakeHttpResponse;
using testing::FakeShareServer;

TEST(ShareServerError, WordsAFailedReply) {
  struct Case {
    std::string name;
    ShareReply reply;
    std::string text;
  };
  const std::string long_error(300, 'e');
  const Case cases[] = {
      {"503 with text", {.status = 503, .body = R"({"error":"  Fermé pour travaux.  "})"}, "Fermé pour travaux."},
      {"503 blank text", {.status = 503, .body = R"({"error":"   "})"}, std::string(kNotOpenYet)},
      {"503 no body", {.status = 503}, std::string(kNotOpenYet)},
      {"500 number", {.status = 500, .body = R"({"error":42})"}, "Le serveur des overlays partagés a répondu 500."},
      {"500 null", {.status = 500, .body = R"({"error":null})"}, "Le serveur des overlays partagés a répondu 500."},
      {"404 html",
       {.status = 404, .body = "<html><body>Not found</body></html>"},
       "Le serveur des overlays partagés a répondu 404."},
      {"302", {.status = 302, .body = ""}, "Le serveur des overlays partagés a répondu 302."},
      {"302 with text", {.status = 302, .body = R"({"error":"Déplacé."})"}, "Déplacé."},
      {"long", {.status = 400, .body = R"({"error":")" + long_error + R"("})"}, std::string(200, 'e')},
      {"line break", {.status = 400, .body = R"({"error":"a\nb"})"}, "ab"},
      {"array", {.status = 400, .body = R"(["error"])"}, "Le serveur des overlays partagés a répondu 400."},
      {"latin-1",
       {.status = 400, .content_type = "application/json; charset=ISO-8859-1", .body = "{\"error\":\"\xe9t\xe9\"}"},
       "été"},
      {"bad utf-8", {.status = 400, .body = "{\"error\":\"a\xff\"}"}, "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(share_server_error(c.reply), c.text) << c.name;
}

class ShareClient : public ::testing::Test {
 protected:
  ShareClient() { use({}); }
  ~ShareClient() override { runtime_.stop_and_join(); }

  void use(ShareServerOptions options) {
    options.base = fake_.base();
    options.client = fake_.client_options();
    server_ = std::make_unique<ShareServer>(net::HttpClient::create(options.client).value(), options,
                                            runtime_.blocking_pool());
  }

  std::expected<bj::value, std::string> post(const FakeHttpResponse& reply) {
    fake_.fail("retirer", reply);
    return runtime_.run_blocking(server_->post("retirer", bj::object{{"id", "0a1b2c3d"}}));
  }
  std::expected<ShareInfo, std::string> post_info(const FakeHttpResponse& reply) {
    fake_.fail("publier", reply);
    return runtime_.run_blocking(server_->post_info("publier", "{}"));
  }

  FakeShareServer fake_;
  async::Runtime runtime_;
  std::unique_ptr<ShareServer> server_;
};

TEST_F(ShareClient, PostReadsOneJsonValueOfAnyKind) {
  struct Case {
    std::string name;
    FakeHttpResponse reply;
    std::expected<bj::value, std::string> result;
  };
  FakeHttpResponse cut = FakeHttpResponse::text(R"({"ok":true})", 200, "application/json");
  cut.cut_after_body_bytes = 4;
  const Case cases[] = {
      {"empty", FakeHttpResponse::text("", 200), std::unexpected(std::string(kUnreadable))},
      {"null", FakeHttpResponse::text("null", 200), bj::value(nullptr)},
      {"trailing space", FakeHttpResponse::text("[1] \r\n", 200), bj::value(bj::array{1})},
      {"trailing value", FakeHttpResponse::text("[1] [2]", 200), std::unexpected(std::string(kUnreadable))},
      {"html", FakeHttpResponse::text("<html></html>", 200, "text/html"), std::unexpected(std::string(kUnreadable))},
      {"cut", cut, std::unexpected(std::string(kUnreadable))},
      {"503", FakeHttpResponse::text("", 503), std::unexpected(std::string(kNotOpenYet))},
      {"500", FakeHttpResponse::text(R"({"error":"Panne."})", 500), std::unexpected(std::string("Panne."))},
      {"302 not followed", FakeHttpResponse::redirect(302, "https://ailleurs.test/"),
       std::unexpected(std::string("Le serveur des overlays partagés a répondu 302."))},
  };
  for (const Case& c : cases) EXPECT_EQ(post(c.reply), c.result) << c.name;
  const auto sent = fake_.requests().back();
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.body, R"({"id":"0a1b2c3d"})");
}

TEST_F(ShareClient, PostInfoWantsOneShareInfo) {
  EXPECT_TRUE(post_info(FakeHttpResponse::text(R"({"id":"a","title":"t","games":[]}  )", 200)));
  EXPECT_EQ(post_info(FakeHttpResponse::text(R"({"id":"a","title":"t","games":[]}{})", 200)).error(), kUnreadable);
  EXPECT_EQ(post_info(FakeHttpResponse::text(R"({"id":"a"})", 200)).error(), kUnreadable);
}

TEST_F(ShareClient, BodiesAreCappedWhileTheyAreRead) {
  FakeHttpResponse huge;
  huge.generated_body_bytes = kMaxJsonBytes + 1;
  EXPECT_EQ(post(huge).error(), kUnreadable);
  FakeHttpResponse huge_error = huge;
  huge_error.status = 500;
  EXPECT_EQ(post(huge_error).error(), "Le serveur des overlays partagés a répondu 500.");
  // An error page has its own 64 KiB, whatever the request's own cap.
  FakeHttpResponse error_at_cap =
      FakeHttpResponse::text(R"({"error":"Panne.")" + std::string(kMaxErrorBytes - 18, ' ') + "}", 500);
  ASSERT_EQ(error_at_cap.body.size(), kMaxErrorBytes);
  EXPECT_EQ(post(error_at_cap).error(), "Panne.");
  FakeHttpResponse error_over_cap = error_at_cap;
  error_over_cap.body.insert(error_over_cap.body.size() - 1, " ");
  fake_.fail("img/0a1b2c3d/e.png", error_over_cap);
  auto over = runtime_.run_blocking(server_->request("img/0a1b2c3d/e.png", {.max_bytes = kMaxImageBytes}));
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 500);
  EXPECT_FALSE(over->complete);
  EXPECT_TRUE(over->too_large);
  EXPECT_EQ(share_server_error(*over), "Le serveur des overlays partagés a répondu 500.");
  // An image has its own cap.
  FakeHttpResponse image;
  image.generated_body_bytes = kMaxLibraryImageBytes + 1;
  fake_.fail("img/0a1b2c3d/f.png", image);
  auto reply = runtime_.run_blocking(server_->request("img/0a1b2c3d/f.png", {.max_bytes = kMaxLibraryImageBytes}));
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->complete);
}

TEST_F(ShareClient, AStallAfterTheStatusLineIsUnreadableNotUnreachable) {
  use({.request_timeout = std::chrono::milliseconds(1500)});
  FakeHttpResponse stall = FakeHttpResponse::text(R"({"ok":true})", 200);
  stall.stall_after_body_bytes = 2;
  stall.stall = std::chrono::seconds(60);
  EXPECT_EQ(post(stall).error(), kUnreadable);
}

TEST(ShareClientOffline, NoServerIsUnreachable) {
  async::Runtime runtime;
  ShareServerOptions options;
  options.base = "https://partages.trovalen.test/partages/";
  options.client.user_agent = "test";
  options.client.extra_root_pem_for_testing = "";
  options.client.host_overrides.push_back(
      net::HostOverride{"partages.trovalen.test", {"127.0.0.1"}, testing::closed_loopback_port()});
  ShareServer server(net::HttpClient::create(options.client).value(), options, runtime.blocking_pool());
  EXPECT_EQ(runtime.run_blocking(server.request("moi")).error(), kUnreachable);
  EXPECT_EQ(runtime.run_blocking(server.post("retirer", bj::object{})).error(), kUnreachable);
  ShareServer unbuilt(std::nullopt, options, runtime.blocking_pool());
  EXPECT_EQ(runtime.run_blocking(unbuilt.request("moi")).error(), kUnreachable);
  runtime.stop_and_join();
}

TEST(ShareClientOptions, ShippedClientSpeaksHttp11WithTheMakersAgentAndNoRedirects) {
  const net::HttpClientOptions options = share_client_options();
  EXPECT_TRUE(options.user_agent.starts_with("Trovalen-ZEZA/"));
  EXPECT_TRUE(options.http1_only);
  EXPECT_EQ(options.connect_timeout, std::chrono::seconds(30));
  EXPECT_TRUE(std::holds_alternative<net::RedirectPolicy::None>(options.redirects.get()));
  EXPECT_EQ(options.schemes, net::AllowedSchemes::https_only);
}

TEST(ShareClientOptions, PublishingPostsGetASecondPer128KiB) {
  EXPECT_EQ(upload_time(0, std::chrono::seconds(1)), std::chrono::seconds(0));
  EXPECT_EQ(upload_time(1, std::chrono::seconds(1)), std::chrono::seconds(1));
  EXPECT_EQ(upload_time(128u << 10, std::chrono::seconds(1)), std::chrono::seconds(1));
  EXPECT_EQ(upload_time(60u << 20, std::chrono::seconds(1)), std::chrono::seconds(480));
}

}  // namespace client_test
}  // namespace trovalen::sharing
