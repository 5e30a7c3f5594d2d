// The news download against a local TLS server standing for the maker's host: the body's cap with
// and without a declared length, statuses (a redirect not followed), a silent server, a
// certificate not trusted, the user agent; a refresh that changes the list writes the cache and
// emits it, an unchanged one does neither; the task refreshes at once and ends with the token.
#include "news/news_feed.h"

#include "async/runtime.h"
#include "base/files.h"
#include "base/json.h"
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "net/http_clients.h"
#include "news/news_log.h"
#include "news/test_documents.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <atomic>

namespace trovalen::news {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using testing::FakeHttpRequest;
using testing::FakeHttpResponse;

constexpr std::string_view kMakerNewsUrl = "https://trovalen.invalid/updates/news.json";

struct NewsFixture {
  testing::FakeHttpServer server{{.tls = true, .extra_dns_names = {"trovalen.invalid"}}};
  async::Runtime runtime;
  testing::TempDir dir;
  std::vector<std::vector<NewsItem>> emitted;
  std::mutex emitted_mutex;

  net::HttpClientOptions options(bool trusted = true) const {
    net::HttpClientOptions o = news_client_options();
    if (trusted) o.extra_root_pem_for_testing = server.root_pem();
    o.host_overrides.push_back(net::HostOverride{"trovalen.invalid", {"127.0.0.1"}, server.port()});
    return o;
  }
  std::shared_ptr<NewsStore> store(net::HttpClientOptions o, std::vector<NewsItem> items = {}) {
    auto client = net::HttpClient::create(std::move(o));
    EXPECT_TRUE(client);
    auto source = std::make_shared<NewsClient>(std::move(*client), std::string(kMakerNewsUrl), runtime.blocking_pool());
    return std::make_shared<NewsStore>(
        dir / "news.json", source,
        [this](const std::vector<NewsItem>& list) {
          std::lock_guard lock(emitted_mutex);
          emitted.push_back(list);
        },
        std::move(items));
  }
  void serve(FakeHttpResponse response) {
    server.route("GET", "/updates/news.json", [response](const FakeHttpRequest&) { return response; });
  }
  std::expected<RefreshOutcome, std::string> refresh(const std::shared_ptr<NewsStore>& s) {
    return runtime.run_blocking(refresh_news(s, runtime.blocking_pool()));
  }
  std::size_t emitted_count() {
    std::lock_guard lock(emitted_mutex);
    return emitted.size();
  }
  ~NewsFixture() { runtime.stop_and_join(); }
};

TEST(NewsDownload, TheBodyIsCappedWithOrWithoutALengthAndOnlyA200Counts) {
  NewsFixture f;
  const struct {
    const char* name;
    std::size_t bytes;
    bool chunked;
    std::optional<std::string> error;
  } sizes[] = {
      {"exactly the cap, declared", kNewsMaxBytes, false, std::nullopt},
      {"exactly the cap, chunked", kNewsMaxBytes, true, std::nullopt},
      {"one byte more, declared", kNewsMaxBytes + 1, false, "réponse trop grande"},
      {"one byte more, chunked", kNewsMaxBytes + 1, true, "réponse trop grande"},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.name);
    FakeHttpResponse r = FakeHttpResponse::text(news_document_of_size(c.bytes), 200, "application/json");
    r.chunked = c.chunked;
    f.serve(r);
    auto s = f.store(f.options());
    auto outcome = f.refresh(s);
    if (c.error) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), *c.error);
    } else {
      ASSERT_TRUE(outcome) << outcome.error();
      EXPECT_EQ(s->items().size(), 1u);
    }
  }
  for (const auto& [status, text] : {std::pair{404, "réponse HTTP 404"}, {204, "réponse HTTP 204"}}) {
    f.serve(FakeHttpResponse::text(status == 204 ? "" : "absent", status));
    auto outcome = f.refresh(f.store(f.options()));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), text);
  }
  // A redirect elsewhere is not followed: nothing reaches the other address.
  f.server.route("GET", "/ailleurs.json", [](const FakeHttpRequest&) {
    return FakeHttpResponse::text(news_document(bj::array{news_item("x")}));
  });
  f.serve(FakeHttpResponse::redirect(301, "https://trovalen.invalid/ailleurs.json"));
  auto moved = f.refresh(f.store(f.options()));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "réponse HTTP 301");
  for (const FakeHttpRequest& r : f.server.requests()) {
    EXPECT_EQ(r.path, "/updates/news.json");
    EXPECT_EQ(r.header("User-Agent"), std::string(net::kMakerUserAgent));
    EXPECT_EQ(r.method, "GET");
  }
  EXPECT_EQ(f.emitted_count(), sizes[0].error ? 0u : 2u) << "only the two accepted downloads changed a list";
}

TEST(NewsDownload, ASilentServerOrAnUntrustedCertificateFailsTheRefreshAndKeepsTheList) {
  NewsFixture f;
  const std::vector<NewsItem> kept{{"k", "2026-12-01", "info", "Gardée", ""}};
  FakeHttpResponse slow = FakeHttpResponse::text(news_document(bj::array{news_item("s")}));
  slow.header_delay = 3s;
  f.serve(slow);
  net::HttpClientOptions quick = f.options();
  quick.total_timeout = 300ms;  // the shipped client waits 10 s
  auto s = f.store(quick, kept);
  EXPECT_FALSE(f.refresh(s));
  EXPECT_EQ(s->items(), kept);

  f.serve(FakeHttpResponse::text(news_document(bj::array{news_item("t")})));
  auto untrusted = f.store(f.options(false), kept);
  auto outcome = f.refresh(untrusted);
  ASSERT_FALSE(outcome);
  EXPECT_FALSE(outcome.error().empty());
  EXPECT_EQ(untrusted->items(), kept);
  EXPECT_EQ(f.emitted_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "news.json"));
}

TEST(NewsRefresh, AChangedListIsWrittenAndEmittedOnceAndAnEqualOneNeither) {
  NewsFixture f;
  f.serve(FakeHttpResponse::text(
      news_document(bj::array{news_item("a"), news_item("b", "2026-12-10", "info", "<img src=x onerror=alert(1)>")})));
  auto s = f.store(f.options());
  auto first = f.refresh(s);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, RefreshOutcome::updated);
  ASSERT_EQ(f.emitted_count(), 1u);
  EXPECT_EQ(f.emitted[0], s->items());
  EXPECT_EQ(load_news_cache(f.dir / "news.json"), s->items());
  EXPECT_EQ(news_json(s->items()).as_array()[1].at("title"), bj::value("<img src=x onerror=alert(1)>"));

  ASSERT_TRUE(files::write_file(f.dir / "news.json", "marqueur"));
  auto second = f.refresh(s);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, RefreshOutcome::unchanged);
  EXPECT_EQ(f.emitted_count(), 1u);
  EXPECT_EQ(*files::read_file(f.dir / "news.json"), "marqueur") << "no write for the same list";

  // The same items of one day in another order are another list.
  f.serve(FakeHttpResponse::text(
      news_document(bj::array{news_item("b", "2026-12-10", "info", "<img src=x onerror=alert(1)>"), news_item("a")})));
  EXPECT_EQ(*f.refresh(s), RefreshOutcome::updated);
  f.serve(FakeHttpResponse::text(news_document(bj::array{})));
  EXPECT_EQ(*f.refresh(s), RefreshOutcome::updated);
  EXPECT_TRUE(s->items().empty());
  EXPECT_EQ(f.emitted.back(), std::vector<NewsItem>{});
  EXPECT_EQ(*files::read_file(f.dir / "news.json"), "{\n  \"version\": 1,\n  \"items\": []\n}");
}

TEST(NewsTask, RefreshesAtOnceLogsAndEndsWithTheTokenDuringThePause) {
  NewsFixture f;
  testing::LogCapture logs;
  f.serve(FakeHttpResponse::text(news_document(bj::array{news_item("a"), news_item("b")})));
  auto s = f.store(f.options());
  async::CancellationToken token;
  std::atomic<bool> ended{false};
  f.runtime.spawn([](std::shared_ptr<NewsStore> store, asio::any_io_executor pool, async::CancellationToken t,
                     std::atomic<bool>& done) -> asio::awaitable<void> {
    co_await news_task(std::move(store), std::move(pool), std::chrono::hours(1), std::move(t));
    done = true;
  }(s, f.runtime.blocking_pool(), token, ended));
  ASSERT_TRUE(testing::wait_until([&] { return f.emitted_count() == 1; }));
  ASSERT_TRUE(testing::wait_until(
      [&] { return !logs.find(spdlog::level::info, "nouveautés mises à jour (2 entrée(s))").empty(); }));
  token.cancel();
  ASSERT_TRUE(testing::wait_until([&] { return ended.load(); }));
  EXPECT_EQ(f.server.requests().size(), 1u);

  // A 404 is only a debug line; another failure a warning.
  NewsFixture g;
  testing::LogCapture more;
  const spdlog::level::level_enum level = news_log().level();
  news_log().set_level(spdlog::level::debug);
  g.serve(FakeHttpResponse::text("absent", 404));
  async::CancellationToken second;
  std::atomic<bool> done{false};
  g.runtime.spawn([](std::shared_ptr<NewsStore> store, asio::any_io_executor pool, async::CancellationToken t,
                     std::atomic<bool>& finished) -> asio::awaitable<void> {
    co_await news_task(std::move(store), std::move(pool), std::chrono::hours(1), std::move(t));
    finished = true;
  }(g.store(g.options()), g.runtime.blocking_pool(), second, done));
  ASSERT_TRUE(
      testing::wait_until([&] { return !more.find(spdlog::level::debug, "pas de nouveautés en ligne").empty(); }));
  second.cancel();
  ASSERT_TRUE(testing::wait_until([&] { return done.load(); }));
  news_log().set_level(level);
  for (const auto& line : more.find(spdlog::level::warn, "nouveautés non mises à jour")) ADD_FAILURE() << line.message;
}

}  // namespace
}  // namespace trovalen::news
