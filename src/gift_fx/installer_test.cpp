// The installation flow against one local TLS fake standing for both TikTok's webcast host and
// its asset CDN: one download for two waiters, refused archives (remembered only when the list's
// MD5 matched), a 404 that forgets the list entry, the 30 MiB cap announced or not, redirects
// (two followed, a third or one off the CDN refused), a time limit, and the unavailable
// downloader.
#include "gift_fx/installer.h"

#include "async/runtime.h"
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "fakes/zip_builder.h"
#include "gift_fx/archive_samples_test.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace trovalen::gift_fx {
namespace {

namespace asio = boost::asio;
using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;

const EffectHosts kInstallHosts{};
const std::string kCdnHost = "p16-webcast.tiktokcdn.com";

struct InstallFixture {
  FakeHttpServer server{{.tls = true, .extra_dns_names = {kInstallHosts.webcast_host, kCdnHost}}};
  trovalen::testing::TempDir dir;
  async::Runtime runtime;
  std::atomic<int> notified{0};
  std::shared_ptr<EffectCache> cache;
  std::shared_ptr<EffectInstaller> installer;
  std::string archive = gift_fx::testing::sample_archive();
  std::optional<std::string> listed_md5 = md5_hex(archive);

  explicit InstallFixture(DownloaderOptions options = {}) {
    auto source = WebcastEffectSource::create(kInstallHosts, runtime.blocking_pool(), tune());
    EXPECT_TRUE(source);
    auto downloader = CdnEffectDownloader::create(kInstallHosts, runtime.blocking_pool(), options, tune());
    EXPECT_TRUE(downloader);
    cache = std::make_shared<EffectCache>(dir / "effects.json", *source, runtime.blocking_pool());
    installer = std::make_shared<EffectInstaller>(dir / "gift-fx", cache, *downloader, runtime.blocking_pool(),
                                                  [this](std::uint64_t) { ++notified; });
    server.route("GET", "/webcast/assets/effects/", [this](const FakeHttpRequest&) {
      std::string md5 = listed_md5 ? fmt::format(R"(,"md5":"{}")", *listed_md5) : "";
      return FakeHttpResponse::text(fmt::format(R"({{"status_code":0,"data":{{"assets":[{{"id":7,"resource_type":4,)"
                                                R"("resource_url":{{"url_list":["https://{}/fx/7.zip"]}}{}}}]}}}})",
                                                kCdnHost, md5));
    });
    serve_archive();
  }
  ~InstallFixture() { runtime.stop_and_join(); }

  net::HttpClientOptions tune() const {
    net::HttpClientOptions o;
    o.extra_root_pem_for_testing = server.root_pem();
    for (const auto& host : {kInstallHosts.webcast_host, kCdnHost}) {
      o.host_overrides.push_back(net::HostOverride{host, {"127.0.0.1"}, server.port()});
    }
    return o;
  }
  void serve_archive() {
    server.route("GET", "/fx/7.zip",
                 [this](const FakeHttpRequest&) { return FakeHttpResponse::text(archive, 200, "application/zip"); });
  }
  std::expected<VapConfig, std::string> install(std::uint64_t id = 7, bool interactive = true) {
    return runtime.run_blocking(installer->ensure_effect_installed(id, interactive));
  }
  std::size_t requests_for(std::string_view path) const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path ? 1 : 0;
    return n;
  }
};

TEST(EffectInstall, TwoWaitersCauseOneDownloadAndOneNotice) {
  InstallFixture f;
  auto first = asio::co_spawn(f.runtime.executor(), f.installer->ensure_effect_installed(7, true), asio::use_future);
  auto second = asio::co_spawn(f.runtime.executor(), f.installer->ensure_effect_installed(7, true), asio::use_future);
  const auto a = first.get();
  const auto b = second.get();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(f.requests_for("/fx/7.zip"), 1u);
  EXPECT_EQ(f.notified.load(), 1);
  VapConfig without_path = a->path.empty() ? *a : *b;
  VapConfig with_path = a->path.empty() ? *b : *a;
  EXPECT_EQ(with_path.path, "output.mp4");
  with_path.path.clear();
  EXPECT_EQ(with_path, without_path);
  EXPECT_EQ(gift_animation_asset(f.dir / "gift-fx", 7)->zip_md5, f.listed_md5);
  EXPECT_TRUE(f.installer->failed_installs().empty());
  EXPECT_EQ(f.install(0).error(), "Ce cadeau n'a pas d'animation.");
  EXPECT_TRUE(f.installer->failed_installs().empty());
}

TEST(EffectInstall, ARefusedArchiveIsRememberedOnlyWhenItWasTheAnnouncedOne) {
  InstallFixture f;
  f.archive = trovalen::testing::make_zip({{.name = "output.mp4", .data = gift_fx::testing::sample_video()}});
  f.listed_md5 = md5_hex(f.archive);
  EXPECT_EQ(f.install().error(), "Animation refusée : archive : config.json absent.");
  EXPECT_EQ(f.installer->refused_archives(), (std::map<std::uint64_t, std::string>{{7, *f.listed_md5}}));
  EXPECT_TRUE(f.installer->failed_installs().contains(7));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "gift-fx"));  // nothing written before the checks

  InstallFixture g;
  g.listed_md5 = std::string(32, 'a');
  EXPECT_EQ(g.install().error(), "Animation refusée : archive corrompue (MD5 différent).");
  EXPECT_TRUE(g.installer->refused_archives().empty());

  // Without an MD5 in the list there is nothing to compare, and the record has none.
  InstallFixture h;
  h.listed_md5.reset();
  ASSERT_TRUE(h.install());
  EXPECT_FALSE(gift_animation_asset(h.dir / "gift-fx", 7)->zip_md5);
  EXPECT_TRUE(h.installer->failed_installs().empty());
}

TEST(EffectInstall, AnInstalledCopyServesPlaysWhileBackgroundWorkWantsTheListedOne) {
  InstallFixture f;
  ASSERT_TRUE(f.install());
  // TikTok now lists another archive for the effect.
  f.archive = trovalen::testing::make_zip({{.name = "config.json", .data = gift_fx::testing::sample_config()},
                                           {.name = "output.mp4", .data = gift_fx::testing::sample_video(99)}});
  f.listed_md5 = md5_hex(f.archive);
  f.cache->forget(7);
  ASSERT_TRUE(f.runtime.run_blocking(f.cache->refresh({7})));
  EXPECT_FALSE(f.installer->installed_effect_is_current(7));
  ASSERT_TRUE(f.install(7, true));
  EXPECT_EQ(f.requests_for("/fx/7.zip"), 1u);
  ASSERT_TRUE(f.install(7, false));
  EXPECT_EQ(f.requests_for("/fx/7.zip"), 2u);
  EXPECT_EQ(gift_animation_asset(f.dir / "gift-fx", 7)->video_bytes, 99u);
  EXPECT_TRUE(f.installer->installed_effect_is_current(7));
}

// Offline, the preview of an animation answered « Liste des animations TikTok indisponible
// (requête échouée (Could not resolve host: …)). »: libcurl's English inside a French sentence.
// The streamer reads the cause in French; the transfer's own text goes to the log.
TEST(EffectInstall, AServerThatDoesNotAnswerIsSaidInFrench) {
  async::Runtime runtime;
  trovalen::testing::TempDir dir;
  net::HttpClientOptions nowhere;
  for (const auto& host : {kInstallHosts.webcast_host, kCdnHost}) {
    nowhere.host_overrides.push_back(net::HostOverride{host, {"127.0.0.1"}, trovalen::testing::closed_loopback_port()});
  }
  auto source = WebcastEffectSource::create(kInstallHosts, runtime.blocking_pool(), nowhere);
  auto downloader = CdnEffectDownloader::create(kInstallHosts, runtime.blocking_pool(), {}, nowhere);
  ASSERT_TRUE(source && downloader);
  auto cache = std::make_shared<EffectCache>(dir / "effects.json", *source, runtime.blocking_pool());
  EffectInstaller installer(dir / "gift-fx", cache, *downloader, runtime.blocking_pool(), nullptr);
  trovalen::testing::LogCapture logs;
  const auto result = runtime.run_blocking(installer.ensure_effect_installed(7, true));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Liste des animations TikTok indisponible (TikTok injoignable).");
  EXPECT_FALSE(logs.find(spdlog::level::info, "liste des animations TikTok : requête échouée (").empty());
  runtime.stop_and_join();
}

TEST(EffectInstall, DownloadFailures) {
  const std::string big(kMaxArchiveBytes, 'z');
  const struct {
    const char* name;
    std::function<FakeHttpResponse()> response;
    std::string error;  // "ok" or the download's error
  } cases[] = {
      {"404", [] { return FakeHttpResponse::text("", 404); }, "HTTP 404"},
      {"30 MiB + 1 announced",
       [] {
         FakeHttpResponse r;
         r.generated_body_bytes = kMaxArchiveBytes + 1;
         return r;
       },
       "animation trop volumineuse"},
      {"30 MiB + 1 chunked",
       [] {
         FakeHttpResponse r;
         r.generated_body_bytes = kMaxArchiveBytes + 1;
         r.chunked = true;
         return r;
       },
       "animation trop volumineuse"},
      {"30 MiB exactly: read, then refused as no zip",
       [] {
         FakeHttpResponse r;
         r.generated_body_bytes = kMaxArchiveBytes;
         return r;
       },
       "refused"},
      {"redirect off the CDN", [] { return FakeHttpResponse::redirect(302, "https://evil.com/a.zip"); },
       "redirection refusée : hôte non autorisé : evil.com"},
  };
  for (const auto& c : cases) {
    InstallFixture f;
    f.listed_md5.reset();
    f.server.route("GET", "/fx/7.zip", [&](const FakeHttpRequest&) { return c.response(); });
    const auto result = f.install();
    ASSERT_FALSE(result) << c.name;
    if (c.error == "refused") {
      EXPECT_EQ(result.error(), "Animation refusée : archive illisible.") << c.name;
      continue;
    }
    EXPECT_EQ(result.error(), "Téléchargement de l'animation impossible (" + c.error + ").") << c.name;
    // The list entry is forgotten: the next attempt asks TikTok again.
    EXPECT_TRUE(std::holds_alternative<NotCached>(f.cache->cached_effect(7))) << c.name;
  }
}

TEST(EffectInstall, TwoRedirectsAreFollowedAndAThirdRefused) {
  // 7.zip -> hop0 -> ... -> hop<n-1> -> final.zip: n + 1 redirects.
  for (int hops : {1, 2}) {
    InstallFixture f;
    f.server.route("GET", "/fx/7.zip", [](const FakeHttpRequest&) {
      return FakeHttpResponse::redirect(302, "https://" + kCdnHost + "/fx/hop0.zip");
    });
    for (int i = 0; i < hops; ++i) {
      f.server.route("GET", fmt::format("/fx/hop{}.zip", i), [i, hops](const FakeHttpRequest&) {
        const std::string next = i + 1 == hops ? "/fx/final.zip" : fmt::format("/fx/hop{}.zip", i + 1);
        return FakeHttpResponse::redirect(302, "https://" + kCdnHost + next);
      });
    }
    f.server.route("GET", "/fx/final.zip", [&f](const FakeHttpRequest&) { return FakeHttpResponse::text(f.archive); });
    const auto result = f.install();
    if (hops == 1) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "Téléchargement de l'animation impossible (trop de redirections).");
      EXPECT_EQ(f.requests_for("/fx/final.zip"), 0u);
    }
  }
}

TEST(EffectInstall, TheTimeLimitAndTheUnavailableDownloader) {
  InstallFixture f({.timeout = std::chrono::milliseconds(300)});
  f.server.route("GET", "/fx/7.zip", [](const FakeHttpRequest&) {
    auto r = FakeHttpResponse::text("late");
    r.header_delay = std::chrono::seconds(3);
    return r;
  });
  EXPECT_EQ(f.install().error(), "Téléchargement de l'animation impossible (délai dépassé).");

  auto unavailable = std::make_shared<UnavailableEffectDownloader>();
  EffectInstaller installer(f.dir / "gift-fx", f.cache, unavailable, f.runtime.blocking_pool(), {});
  EXPECT_EQ(f.runtime.run_blocking(installer.ensure_effect_installed(7, true)).error(),
            "Téléchargement de l'animation impossible (téléchargement désactivé).");
}

TEST(EffectDownloads, AtMostThreeRunAtOnceTheFourthWaitsForASlot) {
  InstallFixture f;
  f.server.route("GET", "*", [](const FakeHttpRequest&) {
    auto r = FakeHttpResponse::text("zip");
    r.header_delay = std::chrono::milliseconds(1500);
    return r;
  });
  auto downloader = CdnEffectDownloader::create(kInstallHosts, f.runtime.blocking_pool(), {}, f.tune());
  ASSERT_TRUE(downloader);
  std::vector<std::future<std::expected<std::string, std::string>>> downloads;
  for (int i = 0; i < 4; ++i) {
    downloads.push_back(asio::co_spawn(f.runtime.executor(),
                                       (*downloader)->download(fmt::format("https://{}/fx/d{}.zip", kCdnHost, i)),
                                       asio::use_future));
  }
  // Three requests reach the CDN, and no slot is left for the fourth.
  ASSERT_TRUE(trovalen::testing::wait_until(
      [&] { return f.server.requests().size() == 3 && (*downloader)->free_slots() == 0; }));
  for (auto& download : downloads) EXPECT_EQ(download.get(), "zip");
  EXPECT_EQ(f.server.requests().size(), 4u);
  EXPECT_EQ((*downloader)->free_slots(), 3u);
}

TEST(EffectInstall, AnAbandonedInstallationGivesBackItsSlotAndItsLock) {
  InstallFixture f;
  std::atomic<bool> slow{true};
  f.server.route("GET", "/fx/7.zip", [&](const FakeHttpRequest&) {
    auto r = FakeHttpResponse::text(f.archive);
    if (slow.exchange(false)) r.header_delay = std::chrono::seconds(3);
    return r;
  });
  asio::cancellation_signal cancel;
  std::promise<void> ended;
  asio::co_spawn(f.runtime.executor(), f.installer->ensure_effect_installed(7, true),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr, auto) { ended.set_value(); }));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return f.requests_for("/fx/7.zip") == 1; }));
  asio::post(f.runtime.executor(), [&] { cancel.emit(asio::cancellation_type::terminal); });
  ended.get_future().get();
  // The effect's lock and the download slot are free again: the next request installs at once.
  const auto again = f.install();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(f.requests_for("/fx/7.zip"), 2u);
}

}  // namespace
}  // namespace trovalen::gift_fx
