// TikTok's effect list against a local TLS fake standing for the webcast host: batches of 50, the
// query's form, the element checks (id forms, resource type, duplicates, address choice, md5 and
// size forms), TikTok's refusal codes, the 2 MiB cap, a redirect never followed; and the archive
// address checks and redirect rule, pure.
#include "gift_fx/effect_list.h"

#include "async/runtime.h"
#include "fakes/fake_http_server.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>

namespace trovalen::gift_fx {
namespace {

using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;

const EffectHosts kHosts{};
const std::string kCdn = "https://p16-webcast.tiktokcdn.com/obj/a.zip";

std::string answer(const std::string& assets) { return R"({"status_code":0,"data":{"assets":)" + assets + "}}"; }

std::string asset(const std::string& id, const std::string& extra = "") {
  return fmt::format(R"({{"id":{},"resource_type":4,"resource_url":{{"url_list":["{}"]}}{}}})", id, kCdn, extra);
}

struct ListFixture {
  FakeHttpServer server{{.tls = true, .extra_dns_names = {kHosts.webcast_host}}};
  async::Runtime runtime;
  std::shared_ptr<WebcastEffectSource> source;

  ListFixture() {
    net::HttpClientOptions tune;
    tune.extra_root_pem_for_testing = server.root_pem();
    tune.host_overrides.push_back(net::HostOverride{kHosts.webcast_host, {"127.0.0.1"}, server.port()});
    auto created = WebcastEffectSource::create(kHosts, runtime.blocking_pool(), std::move(tune));
    EXPECT_TRUE(created) << created.error();
    source = *created;
  }
  ~ListFixture() { runtime.stop_and_join(); }
  void serve(std::function<FakeHttpResponse(const FakeHttpRequest&)> handler) {
    server.route("GET", "/webcast/assets/effects/", std::move(handler));
  }
  std::expected<std::vector<EffectAsset>, std::string> fetch(std::vector<std::uint64_t> ids) {
    return runtime.run_blocking(source->fetch_effects(std::move(ids)));
  }
};

TEST(EffectListFetch, IdsGoInBatchesOfFiftyOneAfterAnother) {
  ListFixture f;
  f.serve([](const FakeHttpRequest& request) {
    const auto at = request.target.find("effect_ids=");
    std::string ids = request.target.substr(at + 11);
    const auto first = ids.substr(0, ids.find("%2C"));
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0");
    if (first == "151") return FakeHttpResponse::text("{}", 500);
    return FakeHttpResponse::text(answer("[" + asset(first) + "]"), 200, "application/json");
  });
  EXPECT_TRUE(f.fetch({0, 0})->empty());
  EXPECT_TRUE(f.server.requests().empty());

  std::vector<std::uint64_t> ids;
  for (std::uint64_t i = 1; i <= 120; ++i) ids.push_back(i);
  auto records = f.fetch(ids);
  ASSERT_TRUE(records) << records.error();
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[1].id, 51u);
  const auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].target.starts_with("/webcast/assets/effects/?aid=1233&effect_ids=1%2C2%2C"));
  EXPECT_TRUE(requests[2].target.ends_with("%2C120")) << requests[2].target;
  // A failing third batch discards the records of the first two.
  for (auto& id : ids) id += 50;
  EXPECT_EQ(f.fetch(ids).error(), "HTTP 500");
  EXPECT_EQ(f.server.requests().size(), 6u);

  f.serve([](const FakeHttpRequest& request) {
    EXPECT_TRUE(request.target.ends_with("effect_ids=7%2C12"));
    return FakeHttpResponse::text(answer("[]"));
  });
  EXPECT_TRUE(f.fetch({7, 12})->empty());
}

TEST(EffectListFetch, StatusSizeAndRedirectFailures) {
  ListFixture f;
  const struct {
    const char* name;
    FakeHttpResponse response;
    std::string result;  // "ok" or the error
  } cases[] = {
      {"301 never followed", FakeHttpResponse::redirect(301, "https://webcast.tiktok.com/x"), "HTTP 301"},
      {"403", FakeHttpResponse::text("", 403), "HTTP 403"},
      {"not JSON", FakeHttpResponse::text("<html>"), "réponse illisible (JSON attendu)"},
      {"2 MiB exactly",
       [] {
         auto r = FakeHttpResponse::text(answer("[]"));
         r.body.resize(kMaxEffectListBytes, ' ');
         return r;
       }(),
       "ok"},
      {"2 MiB + 1 declared",
       [] {
         auto r = FakeHttpResponse::text(answer("[]"));
         r.body.resize(kMaxEffectListBytes + 1, ' ');
         return r;
       }(),
       "réponse trop volumineuse"},
      {"2 MiB + 1 chunked",
       [] {
         auto r = FakeHttpResponse::text(answer("[]"));
         r.body.resize(kMaxEffectListBytes + 1, ' ');
         r.chunked = true;
         return r;
       }(),
       "réponse trop volumineuse"},
  };
  for (const auto& c : cases) {
    f.serve([response = c.response](const FakeHttpRequest&) { return response; });
    auto result = f.fetch({1});
    EXPECT_EQ(result ? std::string("ok") : result.error(), c.result) << c.name;
  }
}

TEST(EffectListAnswer, RefusalCodesAndFormats) {
  const std::string long_message(300, 'm');
  const struct {
    std::string body;
    std::string result;
  } cases[] = {
      {R"({"status_code":0})", "liste des animations : format inconnu"},
      {R"({"status_code":"5","data":{"assets":[]}})", "ok"},
      {R"({"status_code":10011,"data":{"message":"x"},"message":"y"})",
       "TikTok a refusé la liste des animations (code 10011 : x)"},
      {R"({"status_code":10011,"message":"y"})", "TikTok a refusé la liste des animations (code 10011 : y)"},
      {R"({"status_code":10011,"data":{"message":""},"message":"y"})",
       "TikTok a refusé la liste des animations (code 10011)"},
      {R"({"status_code":10011})", "TikTok a refusé la liste des animations (code 10011)"},
      {R"({"status_code":-3,"message":")" + long_message + R"("})",
       "TikTok a refusé la liste des animations (code -3 : " + std::string(120, 'm') + ")"},
      {R"({"status_code":0.5,"data":{"assets":[]}})", "ok"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_effects_answer(c.body, kHosts);
    EXPECT_EQ(parsed ? std::string("ok") : parsed.error(), c.result) << c.body;
  }
}

TEST(EffectListAnswer, ElementChecks) {
  const std::string http = "http://p16-webcast.tiktokcdn.com/a.zip";
  const std::string upper = "https://p16-webcast.tiktokcdn.com/obj/B.ZIP";
  const std::string body =
      answer("[" + asset(R"("+42")") + "," + asset(R"("-42")") + "," + asset("42.5") + "," + asset(R"("42a")") + "," +
             asset("0") + "," + R"({"id":43,"resource_type":4.0,"resource_url":{"url_list":[")" + kCdn + R"("]}},)" +
             R"({"id":44,"resource_type":"4","resource_url":{"url_list":[")" + kCdn + R"("]}},)" +
             R"({"id":45,"resource_type":4,"resource_url":{"url_list":[")" + http + R"(",7,")" + upper + R"("]}},)" +
             R"({"id":46,"resource_type":4,"resource_url":{"url_list":[")" + http + R"("]}},)" + asset("46") + "," +
             asset("46", R"(,"md5":"ffffffffffffffffffffffffffffffff")") + "," +
             asset("47", R"(,"md5":"ABCDEF0123456789ABCDEF0123456789","size":52428800)") + "," +
             asset("48", R"(,"md5":"abcdef0123456789abcdef012345678","size":-1)") + "," +
             asset("49", R"(,"md5":"abcdef0123456789abcdef01234567890","size":"9")") + "," +
             asset("50", R"(,"md5":"abcdef0123456789abcdef012345678g","size":1000)") + "]");
  auto parsed = parse_effects_answer(body, kHosts);
  ASSERT_TRUE(parsed) << parsed.error();
  const std::vector<EffectAsset> expected = {
      {.id = 42, .md5 = std::nullopt, .url = kCdn, .size = 0},
      {.id = 45, .md5 = std::nullopt, .url = upper, .size = 0},
      {.id = 46, .md5 = std::nullopt, .url = kCdn, .size = 0},
      {.id = 47, .md5 = "abcdef0123456789abcdef0123456789", .url = kCdn, .size = kMaxArchiveBytes},
      {.id = 48, .md5 = std::nullopt, .url = kCdn, .size = 0},
      {.id = 49, .md5 = std::nullopt, .url = kCdn, .size = 0},
      {.id = 50, .md5 = std::nullopt, .url = kCdn, .size = 1000},
  };
  EXPECT_EQ(*parsed, expected);
}

TEST(EffectAddresses, ArchiveAddressChecks) {
  const struct {
    std::string url;
    std::string result;
  } cases[] = {
      {kCdn, "ok"},
      {" https://P16-Webcast.TikTokCDN.com:443/OBJ/A.ZIP ", "ok"},
      {"https://p16-webcast.tiktokcdn.com:8443/a.zip", "port non standard refusé"},
      {"https://" + std::string(32, 'a') + "-webcast.tiktokcdn.com/a.zip", "ok"},
      {"https://" + std::string(33, 'a') + "-webcast.tiktokcdn.com/a.zip",
       "hôte non autorisé : " + std::string(33, 'a') + "-webcast.tiktokcdn.com"},
      {"https://p-16-webcast.tiktokcdn.com/a.zip", "hôte non autorisé : p-16-webcast.tiktokcdn.com"},
      {"https://p.16-webcast.tiktokcdn.com/a.zip", "hôte non autorisé : p.16-webcast.tiktokcdn.com"},
      {"https://-webcast.tiktokcdn.com/a.zip", "hôte non autorisé : -webcast.tiktokcdn.com"},
      {"https://evil.com/p16-webcast.tiktokcdn.com/a.zip", "hôte non autorisé : evil.com"},
      {"https://u:p@p16-webcast.tiktokcdn.com/a.zip", "URL avec identifiants refusée"},
      {"ftp://p16-webcast.tiktokcdn.com/a.zip", "schéma refusé : ftp"},
      {"https://127.0.0.1/a.zip", "adresse IP refusée"},
      {"https://[::1]/a.zip", "adresse IP refusée"},
      {"https://p16-webcast.tiktokcdn.com/a.mp4", "ce n'est pas une archive zip"},
  };
  for (const auto& c : cases) {
    auto checked = check_effect_download_url(c.url, kHosts);
    EXPECT_EQ(checked ? std::string("ok") : checked.error(), c.result) << c.url;
  }
  EXPECT_TRUE(check_effect_download_url("not an address", kHosts).error().starts_with("URL invalide ("));
}

TEST(EffectAddresses, EndpointCheck) {
  const struct {
    std::string url;
    std::string result;
  } cases[] = {
      {"https://webcast.tiktok.com/webcast/assets/effects/?aid=1", "ok"},
      {"https://WEBCAST.tiktok.com:443/webcast/assets/effects/", "ok"},
      {"https://u@webcast.tiktok.com/webcast/assets/effects/", "identifiants refusés"},
      {"https://webcast.tiktok.com:444/webcast/assets/effects/",
       "point d'accès non autorisé : https://webcast.tiktok.com:444"},
      {"https://webcast.tiktok.com/webcast/gift/list/", "point d'accès non autorisé : https://webcast.tiktok.com"},
      {"http://webcast.tiktok.com/webcast/assets/effects/", "point d'accès non autorisé : http://webcast.tiktok.com"},
  };
  for (const auto& c : cases) {
    auto url = net::parse_address(c.url);
    ASSERT_TRUE(url) << c.url;
    auto checked = check_effects_url(*url, kHosts);
    EXPECT_EQ(checked ? std::string("ok") : checked.error(), c.result) << c.url;
  }
}

TEST(EffectAddresses, RedirectRuleFollowsTwoCheckedRedirects) {
  const auto policy = effect_redirect_policy(kHosts);
  const auto& rule = std::get<net::RedirectRule>(policy.get());
  EXPECT_TRUE(rule(kCdn, {kCdn}));
  EXPECT_TRUE(rule(kCdn, {kCdn, kCdn}));
  EXPECT_EQ(rule(kCdn, {kCdn, kCdn, kCdn}).error(), net::RedirectRefusal::too_many("trop de redirections"));
  EXPECT_EQ(rule("https://evil.com/a.zip", {kCdn}).error(),
            net::RedirectRefusal::target("redirection refusée : hôte non autorisé : evil.com"));
}

}  // namespace
}  // namespace trovalen::gift_fx
