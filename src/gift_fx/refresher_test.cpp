// The background refresher: which effects a batch installs and in what order (cheapest gift
// first, an archive refused again skipped while the list still announces it), the 60-day
// clean-up, a pass with and without every animation asked for ahead against a local TLS fake of
// TikTok's list and CDN, and the task that a wake-up starts at once.
#include "gift_fx/refresher.h"

#include "async/runtime.h"
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "gift_fx/archive_samples_test.h"
#include "gift_fx/effect_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>

namespace trovalen::gift_fx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;

const std::string kRefreshCdn = "p16-webcast.tiktokcdn.com";
constexpr std::int64_t kNow = 1'800'000'000'000;

MetaEntry listed(std::uint64_t id, std::optional<std::string> md5 = std::nullopt, std::int64_t at = kNow - 1000) {
  return MetaEntry{.at_ms = at, .asset = EffectAsset{.id = id, .md5 = std::move(md5), .url = "https://x/a.zip"}};
}

TEST(RefresherBatch, CheapestGiftFirstAndRefusedArchivesSkippedWhileStillAnnounced) {
  const std::string md5(32, 'a');
  MetaMap entries{{3, listed(3)},
                  {5, listed(5)},
                  {9, listed(9)},
                  {11, listed(11, std::string(32, 'A'))},
                  {12, listed(12, std::string(32, 'b'))},
                  {14, listed(14, md5, kNow - kEffectFreshMs)},
                  {13, MetaEntry{.at_ms = kNow, .asset = std::nullopt}},
                  {15, listed(15)}};
  const std::vector<FxGift> gifts = {{.name = "a", .id = 1, .effect_id = 3, .diamonds = 10},
                                     {.name = "b", .id = 2, .effect_id = 5, .diamonds = 1},
                                     {.name = "c", .id = 3, .effect_id = 3, .diamonds = 5},
                                     {.name = "d", .id = 4, .effect_id = 12, .diamonds = 5},
                                     {.name = "e", .id = 5, .effect_id = 0, .diamonds = 0}};
  const std::map<std::uint64_t, std::string> refused{{11, md5}, {12, md5}, {14, md5}};
  const auto ids = effects_to_install(
      entries, gifts, [](std::uint64_t id) { return id == 15; }, refused, kNow);
  // 11: refused, still announced (case aside); 12: another archive now; 14: its entry is stale;
  // 13: no archive; 15: installed current.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{5, 3, 12, 9, 14}));
}

void set_age(const fs::path& file, std::chrono::seconds age) {
  const auto at = std::chrono::system_clock::now() - age;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

struct RefreshFixture {
  FakeHttpServer server{{.tls = true, .extra_dns_names = {EffectHosts{}.webcast_host, kRefreshCdn}}};
  trovalen::testing::TempDir dir;
  async::Runtime runtime;
  std::string archive = gift_fx::testing::sample_archive();
  std::shared_ptr<FxSettingsStore> settings;
  std::shared_ptr<EffectCache> cache;
  std::shared_ptr<EffectInstaller> installer;
  std::vector<FxGift> gifts = {{.name = "Lion", .id = 1, .effect_id = 7, .diamonds = 29999},
                               {.name = "Rose", .id = 2, .effect_id = 8, .diamonds = 1}};
  std::atomic<int> forced{0};
  std::atomic<bool> list_fails{false};
  std::shared_ptr<EffectRefresher> refresher;

  explicit RefreshFixture(RefresherTimings timings = {}) {
    net::HttpClientOptions o;
    o.extra_root_pem_for_testing = server.root_pem();
    for (const auto& host : {EffectHosts{}.webcast_host, kRefreshCdn}) {
      o.host_overrides.push_back(net::HostOverride{host, {"127.0.0.1"}, server.port()});
    }
    auto source = WebcastEffectSource::create(EffectHosts{}, runtime.blocking_pool(), o);
    auto downloader = CdnEffectDownloader::create(EffectHosts{}, runtime.blocking_pool(), {}, o);
    cache = std::make_shared<EffectCache>(dir / "effects.json", *source, runtime.blocking_pool());
    installer = std::make_shared<EffectInstaller>(dir / "gift-fx", cache, *downloader, runtime.blocking_pool(),
                                                  EffectInstaller::NotifyDownloaded{});
    std::optional<std::string> warning;
    settings = FxSettingsStore::load(dir / "gift-fx.json", {}, warning);
    server.route("GET", "/webcast/assets/effects/", [this](const FakeHttpRequest&) {
      if (list_fails) return FakeHttpResponse::text("panne", 500);
      std::string assets;
      for (int id : {7, 8, 9}) {
        if (!assets.empty()) assets += ',';
        assets += fmt::format(
            R"({{"id":{},"resource_type":4,"md5":"{}","resource_url":{{"url_list":["https://{}/fx/{}.zip"]}}}})", id,
            md5_hex(archive), kRefreshCdn, id);
      }
      return FakeHttpResponse::text(fmt::format(R"({{"status_code":0,"data":{{"assets":[{}]}}}})", assets));
    });
    for (int id : {7, 8}) {
      server.route("GET", fmt::format("/fx/{}.zip", id),
                   [this](const FakeHttpRequest&) { return FakeHttpResponse::text(archive); });
    }
    server.route("GET", "/fx/9.zip", [](const FakeHttpRequest&) { return FakeHttpResponse::text("absent", 404); });
    refresher =
        std::make_shared<EffectRefresher>(EffectRefresher::Parts{.fx_dir = dir / "gift-fx",
                                                                 .settings = settings,
                                                                 .cache = cache,
                                                                 .installer = installer,
                                                                 .list_gifts = [this] { return gifts; },
                                                                 .report = [this](bool f) { forced += f ? 1 : 0; },
                                                                 .timings = timings,
                                                                 .wall_clock = {}});
  }
  ~RefreshFixture() { runtime.stop_and_join(); }
  std::size_t requests_for(std::string_view path) const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path ? 1 : 0;
    return n;
  }
};

TEST(RefresherPass, OffItRefreshesTheListOnlyOnItInstallsWhatIsMissing) {
  const RefresherTimings timings;
  RefreshFixture f;
  EXPECT_EQ(f.runtime.run_blocking(f.refresher->run_pass()), timings.pass_wait);
  EXPECT_EQ(f.requests_for("/webcast/assets/effects/"), 1u);
  EXPECT_EQ(f.requests_for("/fx/7.zip") + f.requests_for("/fx/8.zip"), 0u);
  EXPECT_EQ(f.forced.load(), 1);

  ASSERT_TRUE(f.settings->set_predownload_all(true));
  // An effect the cache knows but no gift uses (asked by a play once): installed too.
  ASSERT_TRUE(f.runtime.run_blocking(f.cache->refresh({9})));
  // 7 and 8 install; 9 answers 404: one failure, the longer wait.
  EXPECT_EQ(f.runtime.run_blocking(f.refresher->run_pass()), timings.failure_wait);
  EXPECT_TRUE(gift_animation_asset(f.dir / "gift-fx", 7));
  EXPECT_TRUE(gift_animation_asset(f.dir / "gift-fx", 8));
  EXPECT_FALSE(f.refresher->running());
  EXPECT_EQ(f.forced.load(), 3) << "one as the batch starts, one after it";
}

TEST(RefresherPass, AnUnavailableListWaitsLongerAndReportsNothing) {
  RefreshFixture f;
  f.list_fails = true;
  EXPECT_EQ(f.runtime.run_blocking(f.refresher->run_pass()), RefresherTimings{}.failure_wait);
  EXPECT_EQ(f.forced.load(), 0);
}

TEST(RefresherCleanup, AnimationsNotShownFor60DaysGoWhileNothingIsAskedAhead) {
  RefreshFixture f;
  ASSERT_TRUE(f.runtime.run_blocking(f.installer->ensure_effect_installed(7, true)));
  const fs::path folder = f.dir / "gift-fx";
  for (const char* id : {"8", "9", "10"}) {
    fs::copy_file(folder / "7.json", folder / (std::string(id) + ".json"));
    fs::copy_file(folder / "7.mp4", folder / (std::string(id) + ".mp4"));
  }
  set_age(folder / "7.json", kUnusedEffectAge + 24h);
  set_age(folder / "8.json", kUnusedEffectAge - 60s);
  set_age(folder / "9.json", -48h);
  const auto video = fs::file_size(folder / "7.mp4");
  EXPECT_EQ(remove_unused_effects(folder, std::chrono::system_clock::now()),
            (UnusedCleanup{.count = 1, .bytes = video}));
  EXPECT_EQ(list_installed_effects(folder), (std::vector<std::uint64_t>{8, 9, 10}));

  // Through a pass: with everything asked ahead nothing goes; without, the old one goes.
  set_age(folder / "10.json", kUnusedEffectAge + 1h);
  ASSERT_TRUE(f.settings->set_predownload_all(true));
  (void)f.runtime.run_blocking(f.refresher->run_pass());
  EXPECT_TRUE(fs::exists(folder / "10.mp4"));
  ASSERT_TRUE(f.settings->set_predownload_all(false));
  (void)f.runtime.run_blocking(f.refresher->run_pass());
  EXPECT_FALSE(fs::exists(folder / "10.mp4"));
  EXPECT_FALSE(fs::exists(folder / "10.json"));
}

TEST(RefresherTask, AWakeUpStartsTheNextPassAtOnce) {
  RefreshFixture f({.first_wait = 0ms, .pass_wait = 1h, .failure_wait = 1h, .cleanup_every = 6h});
  async::CancellationToken token;
  f.refresher->start(f.runtime.executor(), token);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return f.forced.load() == 1; }));
  f.refresher->wake();
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return f.forced.load() == 2; }));
  token.cancel();
}

}  // namespace
}  // namespace trovalen::gift_fx
