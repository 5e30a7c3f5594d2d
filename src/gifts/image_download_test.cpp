#include "gifts/image_download.h"

#include "async/runtime.h"
#include "fakes/fake_gift_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "gifts/internal/scripted_sources_test.h"

#include <gtest/gtest.h>

#include <future>

namespace trovalen::gifts {
namespace {

namespace fs = std::filesystem;
using internal::ScriptedImageFetcher;
using internal::wait_until;
using testing::fake_image_bytes;
using testing::FakeHttpResponse;
using testing::FakeImageHost;
using testing::LogCapture;
using testing::TempDir;

// ---- one picture over HTTP, against the fake CDN ---------------------------------------------

struct ImageFetchFixture : ::testing::Test {
  async::Runtime runtime;
  FakeImageHost host;

  // A generous default: a loaded machine can take seconds over a TLS handshake under the sanitizers.
  std::shared_ptr<HttpGiftImageFetcher> fetcher(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    GiftImageFetcherSettings settings;
    settings.timeout = timeout;
    net::HttpClientOptions options = gift_image_client_options(settings);
    options.host_overrides = host.host_overrides();
    options.extra_root_pem_for_testing = host.root_pem();
    auto client = net::HttpClient::create(options);
    EXPECT_TRUE(client);
    return std::make_shared<HttpGiftImageFetcher>(*client, runtime.blocking_pool(), settings);
  }

  std::expected<FetchedImage, std::string> fetch(GiftImageFetcher& f, std::string url) {
    return runtime.run_blocking(f.fetch_gift_image(std::move(url)));
  }
};

TEST_F(ImageFetchFixture, DownloadsAPictureAndFollowsTwoRedirectsOnTheCdn) {
  host.serve_bytes("/rose.webp", fake_image_bytes("webp", 300), "image/webp");
  host.serve("/r1", FakeHttpResponse::redirect(302, host.url("p19-webcast.tiktokcdn.com", "/r2")));
  host.serve("/r2", FakeHttpResponse::redirect(301, host.url("p77-webcast.tiktokcdn.com", "/rose.webp")));
  auto f = fetcher();

  auto direct = fetch(*f, host.url("/rose.webp"));
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_EQ(direct->kind, ImageKind::webp);
  EXPECT_EQ(direct->bytes, fake_image_bytes("webp", 300));

  auto redirected = fetch(*f, host.url("/r1"));
  ASSERT_TRUE(redirected) << redirected.error();
  EXPECT_EQ(redirected->bytes.size(), 300u);
}

TEST_F(ImageFetchFixture, EveryFailureHasItsText) {
  host.serve("/missing", FakeHttpResponse::text("no", 404));
  host.serve("/foreign", FakeHttpResponse::redirect(302, "https://evil.example.com/x.png"));
  host.serve("/to-ip", FakeHttpResponse::redirect(302, "https://127.0.0.1/x.png"));
  host.serve("/hop1", FakeHttpResponse::redirect(302, host.url("/hop2")));
  host.serve("/hop2", FakeHttpResponse::redirect(302, host.url("/hop3")));
  host.serve("/hop3", FakeHttpResponse::redirect(302, host.url("/hop4")));
  host.serve_bytes("/page", "<html>not a picture</html>", "image/png");
  FakeHttpResponse announced;
  announced.generated_body_bytes = 600'000;
  host.serve("/announced", announced);
  FakeHttpResponse streamed;
  streamed.generated_body_bytes = 524'289;
  streamed.chunked = true;
  host.serve("/streamed", streamed);
  FakeHttpResponse slow = FakeHttpResponse::text(fake_image_bytes("png"), 200, "image/png");
  slow.header_delay = std::chrono::milliseconds(1500);
  host.serve("/slow", slow);
  auto f = fetcher();
  auto impatient = fetcher(std::chrono::milliseconds(300));

  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {host.url("/missing"), "HTTP 404"},
      {host.url("/foreign"), "redirection refusée (redirection refusée : hôte non autorisé : evil.example.com)"},
      {host.url("/to-ip"), "redirection refusée (redirection refusée : adresse IP refusée)"},
      {host.url("/hop1"), "redirection refusée (trop de redirections)"},
      {host.url("/page"), "contenu non reconnu comme image (png/webp/jpeg/gif)"},
      {host.url("/announced"), "image trop volumineuse"},
      {host.url("/streamed"), "image trop volumineuse"},
      {"http://p16-webcast.tiktokcdn.com/x.png", "schéma refusé : http"},
      {"https://evil.example.com/x.png", "hôte non autorisé : evil.example.com"},
  };
  for (const Case& c : cases) {
    auto result = fetch(*f, c.url);
    ASSERT_FALSE(result) << c.url;
    EXPECT_EQ(result.error(), c.error) << c.url;
  }
  auto late = fetch(*impatient, host.url("/slow"));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "délai dépassé");
  for (const auto& request : host.requests()) {
    EXPECT_NE(request.path, "/x.png") << "refused addresses are never requested";
  }
}

TEST_F(ImageFetchFixture, AStreamedPictureOfExactlyTheCapIsAccepted) {
  std::string bytes = fake_image_bytes("gif", 524'288);
  FakeHttpResponse exact = FakeHttpResponse::text(bytes, 200, "image/gif");
  exact.chunked = true;
  host.serve("/exact", exact);
  auto result = fetch(*fetcher(), host.url("/exact"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->bytes.size(), 524'288u);
}

TEST(DisabledImageFetcher, FailsAtOnce) {
  async::Runtime runtime;
  DisabledGiftImageFetcher disabled;
  auto result = runtime.run_blocking(disabled.fetch_gift_image("https://p16.tiktokcdn.com/a.png"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "téléchargement désactivé");
}

// ---- the image pass ------------------------------------------------------------------------

std::string url_of(std::uint64_t id) { return "https://p16-webcast.tiktokcdn.com/img/" + std::to_string(id) + ".png"; }

struct PassFixture : ::testing::Test {
  async::Runtime runtime{async::RuntimeOptions{.io_threads = 1}};
  TempDir dir;
  std::shared_ptr<ScriptedImageFetcher> images = std::make_shared<ScriptedImageFetcher>();
  std::shared_ptr<GiftCatalogue> catalogue;
  std::mutex mutex;
  std::vector<GiftsUpdated> updates;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;

  void make(std::vector<std::uint64_t> ids, bool with_folder = true) {
    GiftCatalogueOptions options;
    options.blocking = runtime.blocking_pool();
    options.fallback_text = R"({"gifts":[]})";
    options.timings.progress_interval = std::chrono::hours(1);  // only the first and last progress reports
    catalogue = load_gift_catalogue(
        with_folder ? std::optional(dir / "gifts") : std::nullopt, images, nullptr,
        [this](const GiftsUpdated& u) {
          std::lock_guard lock(mutex);
          updates.push_back(u);
        },
        options);
    catalogue->on_progress.set([this](std::uint64_t done, std::uint64_t total) {
      std::lock_guard lock(mutex);
      progress.emplace_back(done, total);
    });
    catalogue->entries.with([&](GiftEntries& entries) {
      for (std::uint64_t id : ids)
        upsert_gift(entries, SeenGift{.name = "g", .image_url = url_of(id), .id = id, .diamonds = 1}, GiftSource::zeza);
    });
  }

  ImagePassResult pass(GiftReason mode = GiftReason::refresh) {
    return runtime.run_blocking(download_gift_images(catalogue, mode));
  }
};

TEST_F(PassFixture, NothingToFetchMeansNoProgressAtAll) {
  make({});
  catalogue->entries.with([](GiftEntries& e) {
    upsert_gift(e, SeenGift{.name = "no address", .id = 1}, GiftSource::zeza);
    upsert_gift(e, SeenGift{.name = "has one", .image_url = url_of(2), .id = 2}, GiftSource::zeza);
    e.at(2).image = "data:image/png;base64,";
  });
  EXPECT_EQ(pass(), (ImagePassResult{0, 0}));
  EXPECT_TRUE(progress.empty());
  EXPECT_TRUE(images->started().empty());
}

TEST_F(PassFixture, PicturesAreStoredAttachedAndFetchedInIdOrder) {
  make({9001, 42, 777});
  images->answers[url_of(777)] = FetchedImage{fake_image_bytes("webp", 40), ImageKind::webp};
  EXPECT_EQ(pass(), (ImagePassResult{3, 0}));
  EXPECT_EQ(images->started(), (std::vector<std::string>{url_of(42), url_of(777), url_of(9001)}));
  GiftEntries e = catalogue->entries.snapshot();
  EXPECT_EQ(e.at(777).image_file, "777.webp");
  EXPECT_EQ(e.at(777).image_bytes, 40u);
  EXPECT_TRUE(e.at(777).image->starts_with("data:image/webp;base64,"));
  EXPECT_TRUE(fs::exists(dir / "gifts" / "images" / "777.webp"));
  EXPECT_EQ(progress.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 3}));
  EXPECT_EQ(progress.back(), (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
  EXPECT_TRUE(updates.empty()) << "the final event is the caller's";
}

TEST_F(PassFixture, WithoutAFolderPicturesStayInMemoryOnly) {
  make({5}, false);
  LogCapture logs;
  EXPECT_EQ(pass(), (ImagePassResult{1, 0}));
  GiftEntry e = catalogue->entries.snapshot().at(5);
  EXPECT_TRUE(e.image);
  EXPECT_FALSE(e.image_file);
  EXPECT_EQ(e.image_bytes, 0u);
  EXPECT_TRUE(logs.find(spdlog::level::warn, "image").empty());
}

TEST_F(PassFixture, AtMostFourDownloadsRunAtOnce) {
  make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  images->gate.emplace(100);
  auto done = std::async(std::launch::async, [this] { return pass(); });
  ASSERT_TRUE(wait_until([&] { return images->started().size() == 4; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(images->started().size(), 4u) << "the fifth waits for a result";
  ASSERT_EQ(images->gate->try_send(1), async::SendResult::Ok);
  ASSERT_TRUE(wait_until([&] { return images->started().size() == 5; }));
  EXPECT_EQ(images->started()[4], url_of(5));
  for (int i = 0; i < 9; ++i) ASSERT_EQ(images->gate->try_send(1), async::SendResult::Ok);
  EXPECT_EQ(done.get(), (ImagePassResult{10, 0}));
}

TEST_F(PassFixture, FailuresAreCountedLoggedAndSkippedUntilTheNextRefresh) {
  make({42, 43, 44});
  images->answers[url_of(42)] = std::unexpected(std::string("HTTP 404"));
  images->throws[url_of(43)] = "boom";
  LogCapture logs;
  EXPECT_EQ(pass(), (ImagePassResult{1, 2}));
  EXPECT_EQ(logs.find(spdlog::level::warn, "image du cadeau 42 indisponible : HTTP 404").size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::warn, "téléchargement d'image interrompu : boom").size(), 1u);
  auto failed = catalogue->failed_image_urls.snapshot();
  EXPECT_TRUE(failed.contains(url_of(42)));
  EXPECT_FALSE(failed.contains(url_of(43))) << "an interrupted task is not remembered";

  // A live pass skips the remembered address but tries the interrupted one again.
  images->throws.clear();
  EXPECT_EQ(pass(GiftReason::zeza), (ImagePassResult{1, 0}));
  const std::vector<std::string> started = images->started();
  EXPECT_EQ(started.back(), url_of(43));
  EXPECT_EQ(std::count(started.begin(), started.end(), url_of(42)), 1);
}

TEST_F(PassFixture, EveryHundredPicturesTheCacheIsSavedAndThePagesTold) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id = 1; id <= 250; ++id) ids.push_back(id);
  make(ids);
  EXPECT_EQ(pass(), (ImagePassResult{250, 0}));
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0],
            (GiftsUpdated{"100 image(s) de cadeaux téléchargée(s) sur 250…", 250, 0, GiftReason::refresh, true, true}));
  EXPECT_EQ(updates[1].message, "200 image(s) de cadeaux téléchargée(s) sur 250…");
  EXPECT_TRUE(fs::exists(dir / "gifts" / "gifts.json"));
  EXPECT_EQ(progress.back(), (std::pair<std::uint64_t, std::uint64_t>{250, 250}))
      << "the last report is never held back";
  EXPECT_EQ(progress.size(), 2u) << "the others fall within the throttle";
}

TEST_F(PassFixture, LiveModeSendsNoProgressButItsOwnIntermediateReason) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t id = 1; id <= 150; ++id) ids.push_back(id);
  make(ids);
  EXPECT_EQ(pass(GiftReason::zeza), (ImagePassResult{150, 0}));
  EXPECT_TRUE(progress.empty());
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].reason, GiftReason::zeza);
  EXPECT_TRUE(updates[0].partial);
}

TEST_F(PassFixture, AGiftGoneDuringItsDownloadCountsNeither) {
  make({1, 2});
  images->on_start = [this](const std::string& url) {
    if (url == url_of(2)) catalogue->entries.with([](GiftEntries& e) { e.erase(2); });
  };
  EXPECT_EQ(pass(), (ImagePassResult{1, 0})) << "so the pass can end with fewer processed than its total";
  EXPECT_EQ(catalogue->entries.snapshot().size(), 1u);
}

}  // namespace
}  // namespace trovalen::gifts
