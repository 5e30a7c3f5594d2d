// The MyInstants search against a local HTTPS fake that answers for the site's host (trusted
// through a test root; the host is pointed at 127.0.0.1 by the test only).
#include "audio/myinstants.h"

#include "audio/sound_library.h"
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "net/http_clients.h"

#include <gtest/gtest.h>

namespace trovalen::audio {
namespace {

using namespace std::chrono_literals;
using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;
using trovalen::testing::FakeHttpServerOptions;

std::string button(std::string_view path, std::string_view tooltip = "Jouer le son de Bouton") {
  return R"x(<button class="small-button" onclick="play(')x" + std::string(path) + R"x(', 'loader-1', '1')" title=")x" +
         std::string(tooltip) + R"x(">)x";
}
std::string link(std::string_view href, std::string_view text) {
  return R"(<a href=")" + std::string(href) + R"(" class="instant-link link-secondary">)" + std::string(text) + "</a>";
}

struct MyInstants : ::testing::Test {
  FakeHttpServer server{[] {
    FakeHttpServerOptions options;
    options.tls = true;
    options.extra_dns_names = {std::string(net::kMyInstantsWebHost)};
    return options;
  }()};
  std::shared_ptr<MyInstantsFetcher> fetcher;

  explicit MyInstants(std::chrono::milliseconds deadline = 8s) { fetcher = make_fetcher(deadline); }
  std::shared_ptr<MyInstantsFetcher> make_fetcher(std::chrono::milliseconds deadline) {
    auto options = net::myinstants_client_options();
    options.extra_root_pem_for_testing = server.root_pem();
    options.host_overrides.push_back(
        net::HostOverride{std::string(net::kMyInstantsWebHost), {"127.0.0.1"}, server.port()});
    options.total_timeout = deadline;
    return make_myinstants_fetcher(options);
  }
  void page(std::string body, int status = 200) {
    server.route("GET", "/fr/search/",
                 [body, status](const FakeHttpRequest&) { return FakeHttpResponse::text(body, status, "text/html"); });
  }
};

TEST_F(MyInstants, ReadsResultsFromTheSearchPage) {
  std::string html = "<html>" + button("/media/sounds/bruh.mp3") +
                     link("/fr/instant/bruh-12345/", "Bruh &amp;lt; &#233;") + button("/media/sounds/bruh.mp3") +
                     link("/fr/instant/double/", "Double") + button("/media/sounds/with space.mp3") +
                     button("/media/sounds/clip.wav") +
                     button("/media/sounds/sans-lien.mp3", "Jouer le son de  Tonnerre  ") + link("/ailleurs", "") +
                     button("/media/sounds/vide.mp3", "Jouer le son de ") + "</html>";
  page(html);
  auto results = myinstants_search(*fetcher, "  bruh moment ", std::nullopt);
  ASSERT_TRUE(results) << results.error();
  EXPECT_EQ(*results,
            (std::vector<MyInstantsResult>{
                {"Bruh &lt; é", "/media/sounds/bruh.mp3", "https://www.myinstants.com/fr/instant/bruh-12345/"},
                {"Tonnerre", "/media/sounds/sans-lien.mp3", std::nullopt},
                {"Son MyInstants", "/media/sounds/vide.mp3", std::nullopt},
            }));
  EXPECT_EQ(server.requests().at(0).target, "/fr/search/?name=bruh+moment&page=1");
  EXPECT_EQ(server.requests().at(0).header("User-Agent"), std::string(net::kMyInstantsUserAgent));
}

TEST_F(MyInstants, QueryChecksAndPageAnswers) {
  EXPECT_EQ(myinstants_search(*fetcher, "   ", {}).error(), "Tapez ce que vous cherchez.");
  EXPECT_EQ(myinstants_search(*fetcher, std::string(101, 'a'), {}).error(),
            "Recherche trop longue (100 caractères maximum).");
  EXPECT_EQ(myinstants_search(*fetcher, "a", 0).error(), "Page de résultats invalide.");
  EXPECT_EQ(myinstants_search(*fetcher, "a", 51).error(), "Page de résultats invalide.");
  EXPECT_TRUE(server.requests().empty());

  const std::string changed =
      "MyInstants a changé sa page de recherche : la recherche ne fonctionne plus. Mettez Trovalen ZEZA à jour.";
  page("<p>Aucun résultat</p>", 404);
  EXPECT_TRUE(myinstants_search(*fetcher, std::string(100, 'a'), 50)->empty());
  page("<title>Not Found</title>", 404);
  EXPECT_TRUE(myinstants_search(*fetcher, "a", 2)->empty());
  trovalen::testing::LogCapture logs;
  EXPECT_EQ(myinstants_search(*fetcher, "a", 1).error(), changed);
  EXPECT_EQ(logs.find(spdlog::level::warn, "MyInstants : réponse 404 inattendue pour une recherche (24 octets)").size(),
            1U);
  page("<p>No results</p>");
  EXPECT_TRUE(myinstants_search(*fetcher, "a", {})->empty());
  page("<p>tout a changé</p>");
  EXPECT_EQ(myinstants_search(*fetcher, "a", {}).error(), changed);
  page("", 503);
  EXPECT_EQ(myinstants_search(*fetcher, "a", {}).error(), "MyInstants ne répond pas correctement (HTTP 503).");
}

TEST_F(MyInstants, DownloadsOnlyMp3FromTheSite) {
  std::string mp3 = "ID3" + std::string(kMaxMyInstantsBytes - 3, '\0');
  server.route("GET", "/media/sounds/ok.mp3", [&](const FakeHttpRequest&) { return FakeHttpResponse::text(mp3); });
  server.route("GET", "/media/sounds/big.mp3",
               [&](const FakeHttpRequest&) { return FakeHttpResponse::text(mp3 + "x"); });
  server.route("GET", "/media/sounds/chunked.mp3", [&](const FakeHttpRequest&) {
    auto r = FakeHttpResponse::text(mp3 + "x");
    r.chunked = true;
    return r;
  });
  server.route("GET", "/media/sounds/page.mp3",
               [](const FakeHttpRequest&) { return FakeHttpResponse::text("<html></html>", 200, "text/html"); });
  auto ok = download_myinstants_sound(*fetcher, "/media/sounds/ok.mp3");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->size(), kMaxMyInstantsBytes);
  const std::string too_large = "Réponse de MyInstants trop volumineuse (2 Mo maximum).";
  EXPECT_EQ(download_myinstants_sound(*fetcher, "/media/sounds/big.mp3").error(), too_large);
  EXPECT_EQ(download_myinstants_sound(*fetcher, "/media/sounds/chunked.mp3").error(), too_large);
  EXPECT_EQ(download_myinstants_sound(*fetcher, "/media/sounds/page.mp3").error(),
            "Ce son MyInstants n'est pas un mp3 valide.");
  EXPECT_EQ(download_myinstants_sound(*fetcher, "/media/sounds/absent.mp3").error(),
            "Son MyInstants introuvable (HTTP 404).");
  EXPECT_EQ(download_myinstants_sound(*fetcher, "/media/sounds/a b.mp3").error(), "Son MyInstants invalide.");
  EXPECT_EQ(download_myinstants_sound(*fetcher, "/autre/x.mp3").error(), "Son MyInstants invalide.");

  // The import names a title that cleans to nothing "son".
  trovalen::testing::TempDir dir;
  SoundLibrary library(dir.path() / "overlay-sounds", {});
  auto item = library.import(*ok, SoundFormat::mp3, " \u200b ");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->name, "son");
}

TEST_F(MyInstants, RedirectsStayOnTheSiteAndAreFewAndTimeIsBounded) {
  auto to = [](std::string target) {
    return [target](const FakeHttpRequest&) { return FakeHttpResponse::redirect(302, target); };
  };
  std::string site = "https://www.myinstants.com";
  server.route("GET", "/media/sounds/one.mp3", to(site + "/media/sounds/ok.mp3"));
  server.route("GET", "/media/sounds/ok.mp3", [](const FakeHttpRequest&) { return FakeHttpResponse::text("ID3xx"); });
  server.route("GET", "/media/sounds/r1.mp3", to(site + "/media/sounds/r2.mp3"));
  server.route("GET", "/media/sounds/r2.mp3", to(site + "/media/sounds/r3.mp3"));
  server.route("GET", "/media/sounds/r3.mp3", to(site + "/media/sounds/ok.mp3"));
  server.route("GET", "/media/sounds/off.mp3", to("https://ailleurs.example/x.mp3"));
  server.route("GET", "/media/sounds/http.mp3", to("http://www.myinstants.com/media/sounds/ok.mp3"));
  server.route("GET", "/media/sounds/port.mp3", to(site + ":8443/media/sounds/ok.mp3"));
  server.route("GET", "/media/sounds/slow.mp3", [](const FakeHttpRequest&) {
    auto r = FakeHttpResponse::text(std::string(64 * 1024, 'x'));
    r.piece_bytes = 1024;
    r.piece_delay = 50ms;
    return r;
  });
  EXPECT_EQ(*download_myinstants_sound(*fetcher, "/media/sounds/one.mp3"), "ID3xx");
  EXPECT_EQ(download_myinstants_sound(*fetcher, "/media/sounds/r1.mp3").error(),
            "MyInstants redirige en boucle : réessayez plus tard.");
  for (std::string path : {"/media/sounds/off.mp3", "/media/sounds/http.mp3", "/media/sounds/port.mp3"}) {
    EXPECT_EQ(download_myinstants_sound(*fetcher, path).error(), "MyInstants a redirigé vers un autre site : refusé.")
        << path;
  }
  auto hasty = make_fetcher(300ms);
  EXPECT_EQ(download_myinstants_sound(*hasty, "/media/sounds/slow.mp3").error(),
            "MyInstants ne répond pas (délai dépassé).");
}

TEST(MyInstantsText, EntitiesTitlesAndAddresses) {
  EXPECT_EQ(decode_html_entities("&amp;lt;"), "&lt;");
  EXPECT_EQ(decode_html_entities("&#233;&#xE9;&#X+e9;"), "ééé");
  EXPECT_EQ(decode_html_entities("&copy; & &#xD800; &#99999999999; &;"), "&copy; & &#xD800; &#99999999999; &;");
  EXPECT_EQ(decode_html_entities("a&b c d e f g h i j;"), "a&b c d e f g h i j;");
  EXPECT_EQ(clean_result_title("  un\t&nbsp; deux  "), "un deux");
  EXPECT_EQ(clean_result_title(std::string(300, 'a')).size(), 100U);
  EXPECT_TRUE(is_myinstants_url("https://www.myinstants.com/fr/search/"));
  for (std::string_view bad : {"http://www.myinstants.com/", "https://www.myinstants.com:444/",
                               "https://u:p@www.myinstants.com/", "https://myinstants.com/"}) {
    EXPECT_FALSE(is_myinstants_url(bad)) << bad;
  }
  EXPECT_TRUE(is_myinstants_sound_path("/media/sounds/a%20b_c-d.e.mp3"));
  EXPECT_FALSE(is_myinstants_sound_path("/media/sounds/.mp3x"));
  EXPECT_FALSE(is_myinstants_sound_path("/media/sounds/" + std::string(290, 'a') + ".mp3"));
}

}  // namespace
}  // namespace trovalen::audio
