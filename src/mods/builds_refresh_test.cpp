#include "mods/builds_refresh.h"

#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"

#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

TEST(VerifiedBuildsUrl, TheServersOriginKeepsItsScheme) {
  EXPECT_EQ(verified_builds_url("https://mods.example.org/api/v1/"),
            "https://mods.example.org/updates/mod-builds.json");
  EXPECT_EQ(verified_builds_url("http://127.0.0.1:8080/mods"), "http://127.0.0.1:8080/updates/mod-builds.json");
  for (const char* refused : {"", "mods.example.org", "ftp://mods.example.org/", "file:///etc/passwd"}) {
    EXPECT_FALSE(verified_builds_url(refused).has_value()) << refused;
  }
}

// The mods server over TLS with its test root trusted; each reply set by the test.
class BuildsRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.route("GET", "/updates/mod-builds.json", [this](const auto&) { return reply_; });
    auto options = builds_client_options();
    options.extra_root_pem_for_testing = server_.root_pem();
    options.host_overrides = {{"mods.test", {"127.0.0.1"}, server_.port()}};
    client_.emplace(*net::HttpClient::create(options));
    url_ = *verified_builds_url("https://mods.test/");
    ModsStateOptions state;
    state.builds_path = temp_ / "mod-builds.json";
    state.builds = {{"old", {1}}};
    state.blocking = pool_.get_executor();
    mods_ = std::make_shared<ModsState>(std::move(state));
  }
  void refresh() { apply_verified_builds(*mods_, fetch_verified_builds(*client_, url_)); }

  FakeHttpServer server_{{.tls = true, .extra_dns_names = {"mods.test"}}};
  FakeHttpResponse reply_;
  std::optional<net::HttpClient> client_;
  std::string url_;
  TempDir temp_;
  boost::asio::thread_pool pool_{1};
  std::shared_ptr<ModsState> mods_;
};

TEST_F(BuildsRefreshTest, AListReplacesTheHeldOneInMemoryAndOnDisk) {
  reply_ = FakeHttpResponse::text(R"({"v":1,"builds":{"g":[12,0,-3,1.5,"14",15]}})", 200, "application/json");
  reply_.chunked = true;
  refresh();
  EXPECT_EQ(mods_->verified_builds(), (VerifiedBuilds{{"g", {12, 15}}}));
  EXPECT_EQ(load_verified_builds(temp_ / "mod-builds.json"), (VerifiedBuilds{{"g", {12, 15}}}));
  ASSERT_FALSE(server_.requests().empty());
  EXPECT_EQ(server_.requests().back().header("User-Agent"), "Trovalen-ZEZA/1.0.94");
}

TEST_F(BuildsRefreshTest, OnlyANotFoundEmptiesTheList) {
  struct Case {
    FakeHttpResponse reply;
    bool kept;
  };
  FakeHttpResponse big = FakeHttpResponse::text(R"({"v":1,"builds":{"g":[1]}})");
  big.body += std::string(kBuildsMaxBytes, ' ');
  const Case cases[] = {
      {FakeHttpResponse::text("not json"), true},
      {FakeHttpResponse::text(R"({"v":2,"builds":{}})"), true},
      {big, true},
      {FakeHttpResponse::text("busy", 429), true},
      {FakeHttpResponse::text("oops", 500), true},
      {FakeHttpResponse::text("", 404), false},
  };
  for (const Case& c : cases) {
    mods_->set_verified_builds({{"old", {1}}});
    reply_ = c.reply;
    refresh();
    EXPECT_EQ(mods_->verified_builds().empty(), !c.kept) << c.reply.status << " " << c.reply.body.substr(0, 20);
  }
  EXPECT_EQ(fetch_verified_builds(*client_, url_).value(), VerifiedBuilds{});
  reply_ = FakeHttpResponse::text("oops", 500);
  EXPECT_EQ(fetch_verified_builds(*client_, url_).error(), "statut 500");
}

}  // namespace
}  // namespace trovalen::mods
