#include "gifts/refresh.h"

#include "async/runtime.h"
#include "fakes/fake_gift_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "gifts/gift_list_fetch.h"
#include "gifts/image_download.h"
#include "gifts/internal/cache_save.h"
#include "gifts/internal/scripted_sources_test.h"

#include <gtest/gtest.h>

#include <future>

namespace trovalen::gifts {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using internal::ScriptedImageFetcher;
using internal::ScriptedListFetcher;
using internal::wait_until;
using testing::fake_image_bytes;
using testing::FakeGiftListServer;
using testing::FakeImageHost;
using testing::FakeListGift;
using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kCdn = "https://p16-webcast.tiktokcdn.com/img/";

struct RefreshFixture : ::testing::Test {
  async::Runtime runtime;
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
  std::shared_ptr<ScriptedImageFetcher> images = std::make_shared<ScriptedImageFetcher>();
  std::shared_ptr<GiftCatalogue> catalogue;
  mutable std::mutex mutex;
  std::vector<GiftsUpdated> updates;

  // Tasks still running must not outlive what their hooks record into.
  ~RefreshFixture() override { runtime.stop_and_join(); }

  void make(std::shared_ptr<GiftListFetcher> list, GiftTimings timings = {},
            std::shared_ptr<GiftImageFetcher> fetcher = nullptr) {
    GiftCatalogueOptions options;
    options.blocking = runtime.blocking_pool();
    options.clock = clock;
    options.timings = timings;
    catalogue = load_gift_catalogue(
        dir / "gifts", fetcher ? fetcher : images, std::move(list),
        [this](const GiftsUpdated& u) {
          std::lock_guard lock(mutex);
          updates.push_back(u);
        },
        options);
  }

  std::vector<GiftsUpdated> events() const {
    std::lock_guard lock(mutex);
    return updates;
  }

  RefreshOutcome refresh(std::optional<std::string> user = std::nullopt) {
    auto permit = catalogue->refresh_guard.try_acquire();
    EXPECT_TRUE(permit);
    return runtime.run_blocking(refresh_gift_catalogue(catalogue, std::move(user), std::move(*permit)));
  }

  GiftEntry entry(std::uint64_t id) const { return catalogue->entries.snapshot().at(id); }
};

GiftListAnswer list_of(std::vector<SeenGift> gifts) { return std::optional<std::vector<SeenGift>>(std::move(gifts)); }

// ---- learning ------------------------------------------------------------------------------

TEST_F(RefreshFixture, LearnedGiftsRiseToThePlatformsRankAndAreMarkedSeen) {
  make(nullptr);
  catalogue->entries.with([](GiftEntries& e) { e.at(6369).source = GiftSource::cache; });
  clock->set(1'700'000'123'456);
  std::vector<SeenGift> batch = {SeenGift{.name = "Rose", .id = 5655, .diamonds = 1, .streakable = true},
                                 SeenGift{.name = "Lion", .id = 6369, .diamonds = 29999, .streakable = true},
                                 SeenGift{.name = "Neuf", .id = 123, .diamonds = 3}};
  LearnCounts counts = learn_gifts(*catalogue, batch, false);
  EXPECT_EQ(counts.changed, 3u) << "rank changes count as changes";
  EXPECT_EQ(counts.replaced, 1u) << "only the built-in Rose was approximate";
  EXPECT_EQ(entry(5655).source, GiftSource::zeza);
  EXPECT_EQ(entry(6369).source, GiftSource::zeza);
  EXPECT_EQ(entry(123).last_seen, 1'700'000'123);
  EXPECT_EQ(entry(9072).source, GiftSource::fallback) << "gifts absent from the batch are untouched";
  EXPECT_EQ(entry(9072).last_seen, 0);
  EXPECT_EQ(catalogue->aliases.find(123), (GiftAlias{"neuf", 3}));

  LearnCounts again = learn_gifts(*catalogue, batch, false);
  EXPECT_EQ(again.changed, 0u);
}

TEST_F(RefreshFixture, ALiveGiftKeepsAConfirmedNameButRenamesAnApproximateOne) {
  make(nullptr);
  catalogue->entries.with([](GiftEntries& e) { e.at(6369).source = GiftSource::cache; });
  learn_zeza_gift(*catalogue,
                  ZezaGift{.gift_id = 6369, .gift_name = "Lion (live)", .diamonds = 29999, .streakable = true});
  learn_zeza_gift(*catalogue, ZezaGift{.gift_id = 5655, .gift_name = "Rose (live)", .diamonds = 1, .streakable = true});
  EXPECT_EQ(entry(6369).name, "Lion");
  EXPECT_EQ(entry(6369).source, GiftSource::zeza);
  EXPECT_EQ(entry(5655).name, "Rose (live)");
}

// A live gift message without its gift description says nothing of the streak flag: it must not
// turn a streakable gift into a non-streakable one, in memory or on disk.
TEST_F(RefreshFixture, AMessageWithoutDescriptionDoesNotFlipTheStreakFlag) {
  make(nullptr);
  ASSERT_TRUE(entry(5655).streakable);
  learn_zeza_gift(*catalogue, ZezaGift{.gift_id = 5655});
  EXPECT_TRUE(entry(5655).streakable);
  EXPECT_EQ(entry(5655).name, "Rose");
  EXPECT_EQ(entry(5655).diamonds, 1u);
  ASSERT_TRUE(runtime.run_blocking(save_gift_cache(*catalogue)));
  EXPECT_NE(read_file(dir / "gifts" / "gifts.json").find("\"streakable\": true"), std::string::npos);

  learn_zeza_gift(*catalogue, ZezaGift{.gift_id = 5655, .gift_name = "Rose", .diamonds = 1, .streakable = false});
  EXPECT_FALSE(entry(5655).streakable) << "a message that carries the flag is believed";

  learn_zeza_gift(*catalogue, ZezaGift{.gift_id = 424242});
  EXPECT_FALSE(entry(424242).streakable) << "an unknown gift without description starts non-streakable";
}

TEST_F(RefreshFixture, OnlyAChangeWakesTheLearningTaskAndAFullChannelDropsTheWakeUp) {
  make(nullptr);
  catalogue->entries.with([](GiftEntries& e) { e.at(5655).source = GiftSource::cache; });
  const ZezaGift rose{.gift_id = 5655, .gift_name = "Rose", .diamonds = 1, .streakable = true};
  EXPECT_TRUE(learn_zeza_gift(*catalogue, rose)) << "cache to zeza is a change";
  EXPECT_EQ(catalogue->wake_tx.size(), 1u);
  EXPECT_FALSE(learn_zeza_gift(*catalogue, rose));
  EXPECT_TRUE(learn_zeza_gift(*catalogue, ZezaGift{.gift_id = 77, .gift_name = "x", .diamonds = 2}));
  EXPECT_EQ(catalogue->wake_tx.size(), 1u) << "one pending wake-up covers every gift";
}

// ---- one refresh ---------------------------------------------------------------------------

TEST_F(RefreshFixture, WithTheListSwitchedOffTheRunSaysSoAndIsComplete) {
  make(std::make_shared<ScriptedListFetcher>(std::vector<GiftListAnswer>{}));
  RefreshOutcome outcome = refresh();
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.message, "Liste TikTok non disponible : les cadeaux sont appris pendant vos lives.");
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0], (GiftsUpdated{outcome.message, 5, 0, GiftReason::refresh, true, false}));
  EXPECT_EQ(catalogue->updated_at_ms.snapshot(), std::nullopt);
  EXPECT_EQ(catalogue->refresh_guard.available(), 1u) << "the permit goes back";
}

TEST_F(RefreshFixture, AListErrorKeepsTheCatalogueAndIsIncomplete) {
  make(std::make_shared<ScriptedListFetcher>(std::vector<GiftListAnswer>{std::unexpected(std::string("HTTP 500"))}));
  const GiftEntries before = catalogue->entries.snapshot();
  RefreshOutcome outcome = refresh();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message, "Liste TikTok indisponible (HTTP 500) : cadeaux en cache / intégrés conservés.");
  EXPECT_EQ(catalogue->entries.snapshot(), before);
  EXPECT_EQ(catalogue->updated_at_ms.snapshot(), std::nullopt);
  EXPECT_FALSE(events().at(0).ok);
}

TEST_F(RefreshFixture, AListIsMergedPicturesFetchedAndTheRunSummarised) {
  auto list = std::make_shared<ScriptedListFetcher>(std::vector<GiftListAnswer>{list_of({
      SeenGift{.name = "Rose", .image_url = kCdn + "rose.png", .id = 5655, .diamonds = 1, .streakable = true},
      SeenGift{.name = "Neuf", .image_url = kCdn + "neuf.png", .id = 31, .diamonds = 5},
      SeenGift{.name = "Cassé", .image_url = kCdn + "broken.png", .id = 32, .diamonds = 5},
  })});
  images->answers[kCdn + "broken.png"] = std::unexpected(std::string("HTTP 404"));
  make(list);
  catalogue->failed_image_urls.with([](auto& failed) { failed.insert(kCdn + "rose.png"); });
  RefreshOutcome outcome = refresh(std::string("streamer"));
  EXPECT_EQ(list->users(), (std::vector<std::optional<std::string>>{std::string("streamer")}));
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.images_downloaded, 2u) << "a refresh tries again the addresses that failed before";
  EXPECT_EQ(outcome.images_failed, 1u);
  EXPECT_EQ(outcome.message,
            "3 cadeau(x) reçu(s) de TikTok. 2 nouveau(x) cadeau(x) ajouté(s). 1 cadeau(x) approximatif(s) remplacé(s). "
            "2 image(s) téléchargée(s). 1 image(s) indisponible(s).");
  EXPECT_EQ(catalogue->updated_at_ms.snapshot(), 1'700'000'000'000);
  auto sent = events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].new_gifts, 2u);
  EXPECT_EQ(sent[0].count, 7u);
  EXPECT_TRUE(fs::exists(dir / "gifts" / "images" / "31.png"));
  EXPECT_NE(read_file(dir / "gifts" / "gifts.json").find("\"updated_at_ms\": 1700000000000"), std::string::npos);
}

TEST_F(RefreshFixture, AFailingFinalSaveMakesTheRunIncomplete) {
  write_file(dir / "gifts", "a file where the folder should be");
  make(std::make_shared<ScriptedListFetcher>(std::vector<GiftListAnswer>{list_of({SeenGift{.name = "a", .id = 1}})}));
  LogCapture logs;
  RefreshOutcome outcome = refresh();
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.message.find(" Cache des cadeaux non enregistré : "), std::string::npos) << outcome.message;
  EXPECT_EQ(logs.find(spdlog::level::warn, "liste des cadeaux non enregistrée avant les images : ").size(), 1u);
}

// The whole path against the fake gift list endpoint and the fake CDN, then a restart.
TEST(RefreshEndToEnd, FakeServersFillNamesPricesAndPicturesThatSurviveARestart) {
  async::Runtime runtime;
  TempDir dir;
  FakeImageHost cdn;
  cdn.serve_bytes("/rose.png", fake_image_bytes("png", 120));
  cdn.serve_bytes("/lion.gif", fake_image_bytes("gif", 90), "image/gif");
  FakeGiftListServer list_server;
  list_server.reply_gifts(
      {FakeListGift{.id = 5655, .id_as_text = true, .name = "Rose", .diamonds = 1, .image_url = cdn.url("/rose.png")},
       FakeListGift{.id = 6369, .name = "Lion", .diamonds = 29999, .image_url = cdn.url("/lion.gif")},
       FakeListGift{.id = 8888, .name = "Nouveauté", .diamonds = 99, .type = 2}},
      2);

  GiftListFetcherSettings list_settings;
  list_settings.list_url = list_server.list_url();
  list_settings.local_test = true;
  auto list = WebcastGiftListFetcher::create(list_settings, runtime.blocking_pool());
  ASSERT_TRUE(list) << list.error();
  GiftImageFetcherSettings image_settings;
  image_settings.timeout = std::chrono::seconds(20);  // a loaded machine under the sanitizers
  auto options = gift_image_client_options(image_settings);
  options.host_overrides = cdn.host_overrides();
  options.extra_root_pem_for_testing = cdn.root_pem();
  auto client = net::HttpClient::create(options);
  ASSERT_TRUE(client);
  auto images = std::make_shared<HttpGiftImageFetcher>(*client, runtime.blocking_pool(), image_settings);

  GiftCatalogueOptions catalogue_options;
  catalogue_options.blocking = runtime.blocking_pool();
  auto catalogue = load_gift_catalogue(dir / "gifts", images, *list, nullptr, catalogue_options);
  auto permit = catalogue->refresh_guard.try_acquire();
  RefreshOutcome outcome = runtime.run_blocking(refresh_gift_catalogue(catalogue, std::nullopt, std::move(*permit)));
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(outcome.images_downloaded, 2u);

  auto restarted = load_gift_catalogue(dir / "gifts", std::make_shared<DisabledGiftImageFetcher>(),
                                       std::make_shared<DisabledGiftListFetcher>(), nullptr, catalogue_options);
  GiftEntries e = restarted->entries.snapshot();
  EXPECT_EQ(e.at(5655).source, GiftSource::cache);
  EXPECT_EQ(e.at(5655).image, image_data_url(ImageKind::png, fake_image_bytes("png", 120)));
  EXPECT_EQ(e.at(6369).image_file, "6369.gif");
  EXPECT_EQ(e.at(8888).name, "Nouveauté");
  EXPECT_EQ(e.at(8888).diamonds, 99u);
  EXPECT_FALSE(e.at(8888).streakable);
  EXPECT_TRUE(restarted->updated_at_ms.snapshot().has_value());
  EXPECT_EQ(e.at(9072).source, GiftSource::fallback) << "built-in gifts TikTok did not list stay";
}

// ---- the loop ------------------------------------------------------------------------------

TEST_F(RefreshFixture, IncompleteRunsRetryAfterGrowingDelaysAndACompleteOneResets) {
  GiftTimings timings;
  timings.retry_delays = {30ms, 60ms, 120ms};
  const GiftListAnswer fail = std::unexpected(std::string("HTTP 500"));
  auto list =
      std::make_shared<ScriptedListFetcher>(std::vector<GiftListAnswer>{fail, fail, fail, fail, list_of({}), fail});
  make(list, timings);
  async::CancellationToken token;
  LogCapture logs;
  auto loop = std::async(std::launch::async, [&] { runtime.run_blocking(gift_refresh_loop(10s, catalogue, token)); });
  ASSERT_TRUE(wait_until([&] { return list->calls() == 5; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(list->calls(), 5u) << "a complete run waits the full period";
  token.cancel();
  loop.get();

  auto times = list->times();
  const std::chrono::milliseconds expected[] = {30ms, 60ms, 120ms, 120ms};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_GE(times[i + 1] - times[i], expected[i]) << i;
  EXPECT_EQ(
      logs.find(spdlog::level::warn, "catalogue des cadeaux incomplet (Liste TikTok indisponible (HTTP 500)").size(),
      4u);
  EXPECT_EQ(logs.find(spdlog::level::info, "catalogue des cadeaux mis à jour : ").size(), 1u);
}

TEST_F(RefreshFixture, CancellingTheLoopAbandonsTheRunAndFreesItsLocks) {
  auto list = std::make_shared<ScriptedListFetcher>(std::vector<GiftListAnswer>{list_of({})});
  list->gate.emplace(1);
  make(list);
  async::CancellationToken token;
  auto loop = std::async(std::launch::async, [&] { runtime.run_blocking(gift_refresh_loop(10s, catalogue, token)); });
  ASSERT_TRUE(wait_until([&] { return list->calls() == 1; }));
  EXPECT_EQ(catalogue->refresh_guard.available(), 0u);
  token.cancel();
  loop.get();
  EXPECT_EQ(catalogue->refresh_guard.available(), 1u);
  EXPECT_EQ(catalogue->image_lock.available(), 1u);
  EXPECT_TRUE(events().empty());
}

TEST_F(RefreshFixture, APeriodicRunDuringAnotherRunEndsAtOnceWithoutEvent) {
  GiftTimings timings;
  timings.retry_delays = {5s, 5s, 5s};
  auto list = std::make_shared<ScriptedListFetcher>(std::vector<GiftListAnswer>{list_of({})});
  make(list, timings);
  auto held = catalogue->refresh_guard.try_acquire();
  async::CancellationToken token;
  LogCapture logs;
  auto loop = std::async(std::launch::async, [&] { runtime.run_blocking(gift_refresh_loop(10s, catalogue, token)); });
  ASSERT_TRUE(wait_until([&] { return !logs.find(spdlog::level::warn, "catalogue des cadeaux incomplet").empty(); }));
  token.cancel();
  loop.get();
  EXPECT_EQ(list->calls(), 0u);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(
      logs.find(spdlog::level::warn, "incomplet (Rafraîchissement des cadeaux déjà en cours.), nouvel essai dans 0 min")
          .size(),
      1u);
}

// ---- the learning task ---------------------------------------------------------------------

TEST_F(RefreshFixture, LiveGiftsWithinTheGraceTimeAreServedByOnePass) {
  GiftTimings timings;
  timings.learn_wait = 150ms;
  make(nullptr, timings);
  async::CancellationToken token;
  runtime.spawn(gift_learning_task(catalogue, token));
  for (std::uint64_t id : {101, 102, 103}) {
    learn_zeza_gift(
        *catalogue,
        ZezaGift{.gift_id = id, .gift_name = "g", .diamonds = 1, .gift_image_url = kCdn + std::to_string(id) + ".png"});
  }
  ASSERT_TRUE(wait_until([&] { return events().size() == 1; }));
  std::this_thread::sleep_for(300ms);
  auto sent = events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (GiftsUpdated{"Nouveaux cadeaux appris pendant le live. 3 image(s) téléchargée(s).", 8, 0,
                                   GiftReason::zeza, true, false}));
  EXPECT_TRUE(fs::exists(dir / "gifts" / "gifts.json"));
  EXPECT_EQ(images->started().size(), 3u);

  // An already-known gift with the same data wakes nothing.
  learn_zeza_gift(*catalogue,
                  ZezaGift{.gift_id = 101, .gift_name = "g", .diamonds = 1, .gift_image_url = kCdn + "101.png"});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(events().size(), 1u);
  token.cancel();
}

TEST_F(RefreshFixture, AWakeUpDuringARefreshIsServedAfterIt) {
  GiftTimings timings;
  timings.learn_wait = 10ms;
  make(nullptr, timings);
  async::CancellationToken token;
  runtime.spawn(gift_learning_task(catalogue, token));
  auto image_permit = catalogue->image_lock.try_acquire();  // as a refresh holds it
  learn_zeza_gift(*catalogue, ZezaGift{.gift_id = 55, .gift_name = "g", .diamonds = 1});
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(events().empty());
  image_permit->release();
  ASSERT_TRUE(wait_until([&] { return events().size() == 1; }));
  EXPECT_EQ(events()[0].message, "Nouveaux cadeaux appris pendant le live.");
  token.cancel();
}

TEST_F(RefreshFixture, TheLearningTaskEndsWithTheCatalogueAndTakesItsChannelOnce) {
  make(nullptr);
  async::CancellationToken token;
  auto task = std::async(std::launch::async, [&, weak = std::weak_ptr<GiftCatalogue>(catalogue)] {
    runtime.run_blocking(gift_learning_task(weak, token));
  });
  ASSERT_TRUE(wait_until([&] { return !catalogue->wake_rx.snapshot().has_value(); }));
  // A second task finds no channel and ends at once.
  runtime.run_blocking(gift_learning_task(catalogue, token));
  catalogue.reset();
  EXPECT_EQ(task.wait_for(5s), std::future_status::ready) << "the task does not keep the catalogue alive";
}

}  // namespace
}  // namespace trovalen::gifts
