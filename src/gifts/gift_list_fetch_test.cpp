#include "gifts/gift_list_fetch.h"

#include "async/runtime.h"
#include "fakes/fake_gift_server.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace trovalen::gifts {
namespace {

using testing::FakeGiftListServer;
using testing::FakeHttpResponse;
using testing::FakeListGift;

std::vector<std::uint64_t> ids_of(const std::vector<SeenGift>& gifts) {
  std::vector<std::uint64_t> ids;
  for (const auto& gift : gifts) ids.push_back(gift.id);
  return ids;
}

// ---- reading the reply ------------------------------------------------------------------------

TEST(GiftListReply, GiftsComeFromDataThenEveryPageFirstIdWinning) {
  auto gifts = read_gift_list_reply(R"({"status_code":0,"data":{
      "gifts":[{"id":"5655","name":"Rose"},{"id":3,"name":"c"}],
      "pages":[{"gifts":[{"id":5655,"name":"doublon"},{"id":"+7","name":"g"}]},{"other":1},{"gifts":[{"id":8}]}]}})");
  ASSERT_TRUE(gifts) << gifts.error();
  EXPECT_EQ(ids_of(*gifts), (std::vector<std::uint64_t>{5655, 3, 7, 8}));
  EXPECT_EQ((*gifts)[0].name, "Rose");
  EXPECT_EQ((*gifts)[3].name, "");

  auto pages_only = read_gift_list_reply(R"({"data":{"pages":[{"gifts":[{"id":1}]},{"gifts":[{"id":2}]}]}})");
  ASSERT_TRUE(pages_only);
  EXPECT_EQ(ids_of(*pages_only), (std::vector<std::uint64_t>{1, 2}));
}

TEST(GiftListReply, FieldRulesOfOneGift) {
  auto gifts = read_gift_list_reply(R"({"data":{"gifts":[
      {"id":1,"diamond_count":5000000000,"type":1,"combo":false,"primary_effect_id":"123",
       "tracker_params":{"gift_property":"audio_gift"},
       "image":{"url_list":["http://p16.tiktokcdn.com/a.png"]},"icon":{"url_list":[7,"https://p16.tiktokcdn.com/i.png"]}},
      {"id":2,"diamond_count":-1,"type":2,"combo":true,"primary_effect_id":"-5"},
      {"id":3,"diamond_count":"1","type":2,"primary_effect_id":9,"name":5,
       "image":{"url_list":["https:/","https://p16.tiktokcdn.com/3.png"]}},
      {"id":0},{"id":-4},{"id":1.5},{"name":"no id"},{"id":"12a"},{"id":"99999999999999999999"},"not an object"]}})");
  ASSERT_TRUE(gifts) << gifts.error();
  ASSERT_EQ(ids_of(*gifts), (std::vector<std::uint64_t>{1, 2, 3}));
  const SeenGift& a = (*gifts)[0];
  EXPECT_EQ(a.diamonds, 4'294'967'295u);
  EXPECT_TRUE(a.streakable) << "type 1 wins over combo false";
  EXPECT_EQ(a.effect_id, 123u);
  EXPECT_TRUE(a.audio);
  EXPECT_EQ(a.image_url, "https://p16.tiktokcdn.com/i.png") << "the icon when the image has no https address";
  const SeenGift& b = (*gifts)[1];
  EXPECT_EQ(b.diamonds, 0u);
  EXPECT_TRUE(b.streakable) << "combo true";
  EXPECT_EQ(b.effect_id, 0u);
  EXPECT_FALSE(b.image_url);
  const SeenGift& c = (*gifts)[2];
  EXPECT_EQ(c.diamonds, 0u) << "a price given as text is no price";
  EXPECT_FALSE(c.streakable);
  EXPECT_EQ(c.effect_id, 9u);
  EXPECT_EQ(c.name, "");
  EXPECT_EQ(c.image_url, "https://p16.tiktokcdn.com/3.png");
}

TEST(GiftListReply, RefusalsAndEmptyReplies) {
  struct Case {
    std::string body;
    std::string error;
  };
  const std::string long_message(130, 'e');
  const Case cases[] = {
      {R"({"status_code":5,"message":"x"})", "TikTok a refusé la liste (code 5 : x)"},
      {R"({"status_code":5,"data":{"message":""},"message":"x"})", "TikTok a refusé la liste (code 5)"},
      {R"({"status_code":-2,"data":{"message":"é)" + std::string(125, 'a') + R"("}})",
       "TikTok a refusé la liste (code -2 : é" + std::string(119, 'a') + ")"},
      {R"({"status_code":"5","data":{"gifts":[]}})", "liste de cadeaux vide ou format inconnu"},
      {R"({"status_code":18446744073709551615,"data":{"gifts":[{"id":1}]}})", ""},
      {R"({"data":{"gifts":[{"id":0}]}})", "liste de cadeaux vide ou format inconnu"},
      {R"([1,2])", "liste de cadeaux vide ou format inconnu"},
      {"<html>", "réponse illisible (JSON attendu)"},
      {R"({"data":{}} trailing)", "réponse illisible (JSON attendu)"},
  };
  for (const Case& c : cases) {
    auto read = read_gift_list_reply(c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << c.body;
    } else {
      ASSERT_FALSE(read) << c.body;
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

TEST(GiftListReply, FirstHttpsUrlTakesTheFirstSecureText) {
  auto value = [](const char* text) { return boost::json::parse(text); };
  EXPECT_EQ(first_https_url(value(R"(["http://a", 3, "https:/", "https://b", "https://c"])")), "https://b");
  EXPECT_EQ(first_https_url(value(R"([3, null, {"u": "https://x"}, "https://p16/a.png?x=1"])")),
            "https://p16/a.png?x=1");
  EXPECT_EQ(first_https_url(value(R"(["https://"])")), "https://");
  for (const char* none : {R"("https://a")", "[]", "null", "true", "7", R"({"url_list": ["https://a"]})",
                           R"(["HTTPS://a", " https://a", ["https://inner"]])"}) {
    EXPECT_EQ(first_https_url(value(none)), std::nullopt) << none;
  }
}

// ---- the endpoint check -------------------------------------------------------------------------

TEST(GiftListUrl, OnlyTheEndpointIsAccepted) {
  EXPECT_TRUE(check_gift_list_url(kGiftListUrl, false));
  EXPECT_TRUE(check_gift_list_url("https://WEBCAST.TikTok.com:443/webcast/gift/list/?aid=1", false));
  struct Case {
    const char* url;
    const char* error;
  };
  for (const Case& c : {
           Case{"https://user:pw@webcast.tiktok.com/webcast/gift/list/", "identifiants refusés"},
           Case{"https://webcast.tiktok.com/webcast/gift/list",
                "point d'accès non autorisé : https://webcast.tiktok.com"},
           Case{"https://webcast.tiktok.com:8443/webcast/gift/list/",
                "point d'accès non autorisé : https://webcast.tiktok.com:8443"},
           Case{"http://webcast.tiktok.com/webcast/gift/list/",
                "point d'accès non autorisé : http://webcast.tiktok.com"},
           Case{"https://evil.com/webcast/gift/list/", "point d'accès non autorisé : https://evil.com"},
           Case{"https://127.0.0.1/webcast/gift/list/", "point d'accès non autorisé : https://127.0.0.1"},
       }) {
    auto checked = check_gift_list_url(c.url, false);
    ASSERT_FALSE(checked) << c.url;
    EXPECT_EQ(checked.error(), c.error);
  }
  EXPECT_TRUE(check_gift_list_url("http://127.0.0.1:5000/anything", true));
  EXPECT_TRUE(check_gift_list_url(kGiftListUrl, true).error().starts_with("hors politique de test : "));
}

TEST(GiftListRequest, QueryPairsAndHeadersInOrder) {
  async::Runtime runtime;
  GiftListFetcherSettings settings;
  // The client's defaults may carry keys the request replaces, or never sends.
  settings.client_query.emplace_back("aid", "0");
  settings.client_query.emplace_back("msToken", "secret");
  settings.client_query.emplace_back("screen_width", "1");
  settings.client_headers.emplace_back("Cookie", "sessionid=1");
  settings.client_headers.emplace_back("User-Agent", "client");
  settings.room_id = [](const std::string& user) -> std::optional<std::string> {
    if (user == "live") return "7340000000000000001";
    if (user == "odd") return "12x";
    return std::string();
  };
  auto fetcher = WebcastGiftListFetcher::create(settings, runtime.blocking_pool());
  ASSERT_TRUE(fetcher) << fetcher.error();

  const std::string expected_query =
      "browser_online=true&browser_version=5.0+%28Windows+NT+10.0%3B+Win64%3B+x64%29+AppleWebKit%2F537.36+%28KHTML%2C+"
      "like+"
      "Gecko%29+Chrome%2F102.0.5005.63+Safari%2F537.36&focus_state=true&from_page=user&history_len=4&is_fullscreen="
      "false&"
      "is_page_visible=true&update_version_code=1.3.0&webcast_sdk_version=1.3.0&aid=1988&app_name=tiktok_web&"
      "device_platform=web&browser_language=fr-FR&browser_name=Mozilla&browser_platform=Win32&region=FR&priority_"
      "region=FR&"
      "language=fr&app_language=fr-FR&webcast_language=fr&tz_name=Europe%2FParis&cookie_enabled=true&screen_width=1920&"
      "screen_height=1080";
  EXPECT_EQ((*fetcher)->request_url(std::nullopt), std::string(kGiftListUrl) + "?" + expected_query);
  EXPECT_EQ((*fetcher)->request_url("live"),
            std::string(kGiftListUrl) + "?" + expected_query + "&room_id=7340000000000000001");
  EXPECT_EQ((*fetcher)->request_url("odd"), std::string(kGiftListUrl) + "?" + expected_query);
  EXPECT_EQ((*fetcher)->request_url("none"), std::string(kGiftListUrl) + "?" + expected_query);

  EXPECT_EQ((*fetcher)->request_headers().fields(),
            (std::vector<std::pair<std::string, std::string>>{
                {"Accept", "application/json"},
                {"Origin", "https://www.tiktok.com"},
                {"User-Agent",
                 "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/129.0.0.0 "
                 "Safari/537.36"},
                {"Referer", "https://www.tiktok.com/"},
                {"Accept-Language", "fr-FR,fr;q=0.9"},
            }));
}

// ---- against the fake endpoint -----------------------------------------------------------------

struct ListFetchFixture : ::testing::Test {
  async::Runtime runtime;
  FakeGiftListServer server;
  std::shared_ptr<WebcastGiftListFetcher> fetcher;

  // Generous limits, so that a loaded machine reading a 5 MB reply does not turn it into a time-out;
  // the time-out case makes a fetcher of its own with a short one.
  std::shared_ptr<WebcastGiftListFetcher> make_fetcher(std::chrono::milliseconds total_timeout) {
    GiftListFetcherSettings settings;
    settings.list_url = server.list_url();
    settings.local_test = true;
    settings.total_timeout = total_timeout;
    settings.connect_timeout = total_timeout;
    auto made = WebcastGiftListFetcher::create(settings, runtime.blocking_pool());
    EXPECT_TRUE(made) << made.error();
    return made ? *made : nullptr;
  }

  void SetUp() override {
    fetcher = make_fetcher(std::chrono::seconds(10));
    ASSERT_TRUE(fetcher);
  }

  GiftListAnswer fetch(std::optional<std::string> user = std::nullopt) {
    return runtime.run_blocking(fetcher->fetch_gift_list(std::move(user)));
  }
};

TEST_F(ListFetchFixture, ReadsIdsAsNumbersOrTextsAcrossPages) {
  server.reply_gifts({FakeListGift{.id = 5655, .id_as_text = true, .name = "Rose", .diamonds = 1},
                      FakeListGift{.id = 6369, .name = "Lion", .diamonds = 29999, .type = 2},
                      FakeListGift{.id = 5655, .name = "Rose bis", .diamonds = 1}},
                     2);
  auto answer = fetch();
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(*answer);
  EXPECT_EQ(ids_of(**answer), (std::vector<std::uint64_t>{5655, 6369}));
  EXPECT_EQ((**answer)[0].name, "Rose");
  EXPECT_FALSE((**answer)[1].streakable);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/webcast/gift/list/");
  EXPECT_NE(requests[0].target.find("&aid=1988&"), std::string::npos);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Origin"), "https://www.tiktok.com");
  EXPECT_EQ(requests[0].header("Cookie"), std::nullopt);
}

TEST_F(ListFetchFixture, HttpFailuresBecomeFrenchTexts) {
  struct Case {
    FakeHttpResponse response;
    std::string error;
  };
  FakeHttpResponse huge;
  huge.generated_body_bytes = 5'242'881;
  huge.chunked = true;
  FakeHttpResponse announced_huge;
  announced_huge.generated_body_bytes = 6'000'000;
  FakeHttpResponse slow = FakeHttpResponse::text("{}", 200, "application/json");
  slow.header_delay = std::chrono::milliseconds(2500);
  const Case cases[] = {
      {FakeHttpResponse::text("nope", 404), "HTTP 404"},
      {FakeHttpResponse::redirect(302, "http://127.0.0.1:1/elsewhere"), "HTTP 302"},
      {huge, "réponse trop volumineuse"},
      {announced_huge, "réponse trop volumineuse"},
      {FakeHttpResponse::text("<html>", 200, "text/html"), "réponse illisible (JSON attendu)"},
      {FakeHttpResponse::text(R"({"status_code":10001,"message":"bloqué"})", 200, "application/json"),
       "TikTok a refusé la liste (code 10001 : bloqué)"},
      {FakeHttpResponse::text(R"({"status_code":0,"data":{"gifts":[]}})", 200, "application/json"),
       "liste de cadeaux vide ou format inconnu"},
  };
  for (const Case& c : cases) {
    server.reply(c.response);
    auto answer = fetch();
    ASSERT_FALSE(answer) << c.error;
    EXPECT_EQ(answer.error(), c.error);
  }

  server.reply(slow);
  auto impatient = make_fetcher(std::chrono::milliseconds(1000));
  ASSERT_TRUE(impatient);
  auto answer = runtime.run_blocking(impatient->fetch_gift_list(std::nullopt));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "délai dépassé");
}

// Without internet the gift refresh told the streamer "requête échouée (Could not resolve host:
// webcast.tiktok.com)": libcurl's English text. Each failure is now worded in French from its kind.
TEST_F(ListFetchFixture, AFailedRequestIsWordedInFrenchFromItsKind) {
  GiftListFetcherSettings settings;
  settings.list_url =
      "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + std::string(kGiftListPath);
  settings.local_test = true;
  auto made = WebcastGiftListFetcher::create(settings, runtime.blocking_pool());
  ASSERT_TRUE(made) << made.error();
  auto answer = runtime.run_blocking((*made)->fetch_gift_list(std::nullopt));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "TikTok injoignable");

  auto error = [](net::HttpErrorKind kind, bool refused = false) {
    net::HttpError e;
    e.kind = kind;
    e.connection_refused = refused;
    e.message = "Could not resolve host: webcast.tiktok.com";
    return e;
  };
  EXPECT_EQ(fetch_error_text(error(net::HttpErrorKind::connect)), "pas de connexion à internet");
  EXPECT_EQ(fetch_error_text(error(net::HttpErrorKind::connect, true)), "TikTok injoignable");
  EXPECT_EQ(fetch_error_text(error(net::HttpErrorKind::timeout)), "délai dépassé");
  EXPECT_EQ(fetch_error_text(error(net::HttpErrorKind::tls)), "connexion sécurisée impossible");
  EXPECT_EQ(fetch_error_text(error(net::HttpErrorKind::too_large)), "réponse trop volumineuse");
  EXPECT_EQ(fetch_error_text(error(net::HttpErrorKind::other)), "requête échouée");
}

TEST_F(ListFetchFixture, AReplyOfExactlyTheCapIsAccepted) {
  std::string body = testing::gift_list_body({FakeListGift{.id = 1, .name = "a"}});
  body.pop_back();  // the closing brace goes after the padding
  body += ",\"pad\":\"";
  body += std::string(5'242'880 - body.size() - 2, 'p');
  body += "\"}";
  ASSERT_EQ(body.size(), 5'242'880u);
  server.reply(FakeHttpResponse::text(body, 200, "application/json"));
  auto answer = fetch();
  ASSERT_TRUE(answer) << answer.error();
}

TEST(DisabledGiftList, AnswersNoListAtOnce) {
  async::Runtime runtime;
  DisabledGiftListFetcher disabled;
  auto answer = runtime.run_blocking(disabled.fetch_gift_list(std::string("x")));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
}

TEST(GiftListFetcher, ConstructionRefusesAnAddressOutsideTheEndpoint) {
  async::Runtime runtime;
  GiftListFetcherSettings settings;
  settings.list_url = "https://example.com/webcast/gift/list/";
  auto made = WebcastGiftListFetcher::create(settings, runtime.blocking_pool());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "point d'accès non autorisé : https://example.com");
}

}  // namespace
}  // namespace trovalen::gifts
