#include "gifts/image_urls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace trovalen::gifts {
namespace {

const std::string kGood = "https://p16-webcast.tiktokcdn.com/img/maliva/webcast-va/rose.png~tplv-obj.webp";

TEST(CdnHost, AcceptsOnlyALabelBeforeAListedDomain) {
  struct Case {
    const char* host;
    bool accepted;
  };
  for (const Case& c : {
           Case{"p16-webcast.tiktokcdn.com", true},
           Case{"P16-Webcast.TIKTOKCDN.com", true},
           Case{"a.b.tiktokcdn-us.com", true},
           Case{"x.tiktokcdn-eu.com", true},
           Case{"p3.ibyteimg.com", true},
           Case{"p3.byteimg.com", true},
           Case{"tiktokcdn.com", false},   // the domain itself
           Case{".tiktokcdn.com", false},  // a full stop alone before it
           Case{"eviltiktokcdn.com", false},
           Case{"x.tiktokcdn.com.", false},  // final full stop
           Case{"x.tiktokcdn.com.evil.net", false},
       }) {
    EXPECT_EQ(is_tiktok_cdn_host(c.host), c.accepted) << c.host;
  }
  // A host that merely ends with a listed domain is refused, unless it ends, after a full stop,
  // with another listed domain.
  EXPECT_FALSE(is_tiktok_cdn_host("ibyteimg.com"));
  EXPECT_FALSE(is_tiktok_cdn_host("xbyteimg.com"));
  EXPECT_TRUE(is_tiktok_cdn_host("a.ibyteimg.com"));
}

TEST(CdnImageUrl, LengthPrefixAndCharacterRules) {
  EXPECT_EQ(tiktok_cdn_image_url(kGood), kGood);
  EXPECT_EQ(tiktok_cdn_image_url("  \n" + kGood + "\t "), kGood) << "surrounding white space is removed";
  EXPECT_EQ(tiktok_cdn_image_url("https:/"), std::nullopt) << "7 bytes";

  const std::string base = "https://p16.tiktokcdn.com/";
  const std::string exact = base + std::string(1024 - base.size(), 'a');
  ASSERT_EQ(exact.size(), 1024u);
  EXPECT_EQ(tiktok_cdn_image_url(exact), exact);
  EXPECT_EQ(tiktok_cdn_image_url(exact + "a"), std::nullopt) << "1,025 bytes";

  for (const char* bad :
       {"https://p16.tiktokcdn.com/a b.png", "https://p16.tiktokcdn.com/a\"b", "https://p16.tiktokcdn.com/a'b",
        "https://p16.tiktokcdn.com/(x)", "https://p16.tiktokcdn.com/<x>", "https://p16.tiktokcdn.com/a\\b",
        "https://p16.tiktokcdn.com/é.png", "HTTPS://p16.tiktokcdn.com/a.png", "http://p16.tiktokcdn.com/a.png"}) {
    EXPECT_EQ(tiktok_cdn_image_url(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(tiktok_cdn_image_url("https://p16.tiktokcdn.com/a%20b.png"), "https://p16.tiktokcdn.com/a%20b.png")
      << "percent-escapes pass";
}

// Both checks on the same addresses: the page check gives the text or nothing, the download
// check the parsed address or its exact refusal.
TEST(CdnChecks, AgreeOnHostsPortsCredentialsAndLiterals) {
  struct Case {
    std::string url;
    bool page_ok;
    std::string download_error;  // empty: accepted
  };
  const Case cases[] = {
      {kGood, true, ""},
      {"https://p16.tiktokcdn.com:443/a.png", true, ""},
      {"https://p16.tiktokcdn.com:8443/a.png", false, "port non standard refusé"},
      {"https://user@p16.tiktokcdn.com/a.png", false, "URL avec identifiants refusée"},
      {"https://:secret@p16.tiktokcdn.com/a.png", false, "URL avec identifiants refusée"},
      // An empty user name is still user information, for the download check as for the page.
      {"https://@p16.tiktokcdn.com/a.png", false, "URL avec identifiants refusée"},
      // A host that a second reading would decode into another host.
      {"https://evil.example%2f.p16.tiktokcdn.com/a.png", false, "HOST"},
      {"https://1.2.3.4/a.png", false, "adresse IP refusée"},
      {"https://[::1]/a.png", false, "adresse IP refusée"},
      {"https://tiktokcdn.com/a.png", false, "hôte non autorisé : tiktokcdn.com"},
      {"https://evil.example.com/a.png", false, "hôte non autorisé : evil.example.com"},
      {"https://P16.TikTokCDN.com/a.png", true, ""},
      {"http://p16.tiktokcdn.com/a.png", false, "schéma refusé : http"},
      {"http://127.0.0.1:8080/a.png", false, "schéma refusé : http"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tiktok_cdn_image_url(c.url).has_value(), c.page_ok) << c.url;
    auto checked = check_cdn_download_url(false, c.url);
    if (c.download_error.empty()) {
      EXPECT_TRUE(checked.has_value()) << c.url << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.has_value()) << c.url;
      if (c.download_error == "HOST") {
        // Refused either by the parser or by the host rule, never accepted.
        EXPECT_TRUE(checked.error().starts_with("hôte non autorisé") || checked.error().starts_with("URL invalide"))
            << checked.error();
      } else {
        EXPECT_EQ(checked.error(), c.download_error) << c.url;
      }
    }
  }
}

// The remembered answers are the check's own, for the same text, for the same text with other
// white space around it, and after the memory filled up and started again.
TEST(CdnImageUrlCache, AnswersAsTheCheckDoes) {
  const std::vector<std::string> texts = {kGood,
                                          "  " + kGood + "\n",
                                          "https://p16.tiktokcdn.com:8443/a.png",
                                          "http://p16.tiktokcdn.com/a.png",
                                          " https://evil.example.com/a.png",
                                          "",
                                          "https://p16.tiktokcdn.com/a b.png"};
  CdnImageUrlCache cache;
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& text : texts) EXPECT_EQ(cache.check(text), tiktok_cdn_image_url(text)) << text;
  }
  for (int i = 0; i < 5000; ++i) {
    const std::string url = "https://p16.tiktokcdn.com/avatar_" + std::to_string(i) + ".png";
    ASSERT_EQ(cache.check(url), url);
  }
  for (const std::string& text : texts) EXPECT_EQ(cache.check(text), tiktok_cdn_image_url(text)) << text;
}

// One cache serves the threads of its owner at once.
TEST(CdnImageUrlCache, SharedBetweenThreads) {
  CdnImageUrlCache cache;
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        const std::string url = "https://p16.tiktokcdn.com/" + std::to_string((i * (t + 1)) % 5000) + ".png";
        if (cache.check(url) != url || cache.check("http://x.tiktokcdn.com/a.png")) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST(CdnDownloadCheck, UpperCaseSchemeIsParsedAndUnparsableTextRefused) {
  auto upper = check_cdn_download_url(false, "HTTPS://p16.tiktokcdn.com/a.png");
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->scheme, "https");
  EXPECT_EQ(upper->host, "p16.tiktokcdn.com");

  auto invalid = check_cdn_download_url(false, "not an address");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_TRUE(invalid.error().starts_with("URL invalide (")) << invalid.error();
}

TEST(CdnDownloadCheck, LocalTestModeAcceptsOnlyPlainHttpToLoopback) {
  EXPECT_TRUE(check_cdn_download_url(true, "http://127.0.0.1:41234/img/a.png").has_value());
  EXPECT_TRUE(check_cdn_download_url(true, "http://127.0.0.1/a").has_value());
  auto cdn = check_cdn_download_url(true, kGood);
  ASSERT_FALSE(cdn.has_value());
  EXPECT_TRUE(cdn.error().starts_with("hors politique de test : https://p16-webcast.tiktokcdn.com/")) << cdn.error();
  EXPECT_FALSE(check_cdn_download_url(true, "https://127.0.0.1/a").has_value());
  EXPECT_EQ(check_cdn_download_url(true, "http://u:p@127.0.0.1/a").error(), "URL avec identifiants refusée");
}

TEST(DownloadRedirectRule, FollowsTwoCheckedRedirectsAndNoMore) {
  auto rule = download_redirect_rule(false);
  std::vector<std::string> visited = {kGood};
  EXPECT_TRUE(rule("https://p19-webcast.tiktokcdn.com/b.png", visited).has_value());
  visited.push_back("https://p19-webcast.tiktokcdn.com/b.png");
  EXPECT_TRUE(rule("https://p77-webcast.tiktokcdn.com/c.png", visited).has_value());
  visited.push_back("https://p77-webcast.tiktokcdn.com/c.png");
  EXPECT_EQ(rule("https://p16-webcast.tiktokcdn.com/d.png", visited).error().message, "trop de redirections");

  EXPECT_EQ(rule("https://evil.example.com/x.png", {kGood}).error().message,
            "redirection refusée : hôte non autorisé : evil.example.com");
}

}  // namespace
}  // namespace trovalen::gifts
