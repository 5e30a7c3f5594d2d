// The gift animation queue and its player: the live step's choices over the real settings,
// catalogue look-up and effect list, the queue's limit and its pages, the pacing of one play after
// another, the on-demand installation and its bounded wait, and the play message itself.
#include "gift_fx/playback.h"

#include "async/channel.h"
#include "async/runtime.h"
#include "base/clock.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "gift_fx/archive_samples_test.h"
#include "gift_fx/effect_store.h"
#include "gift_fx/live_step.h"
#include "play_queue/manual_play_clock_for_test.h"
#include "startup/live_consumers.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace trovalen::gift_fx {
namespace {

namespace asio = boost::asio;
using std::chrono::milliseconds;
using trovalen::play_queue::testing::ManualPlayClock;

constexpr std::uint64_t kRose = 5655;
constexpr std::uint64_t kLion = 6369;
constexpr std::uint64_t kSilent = 77;  // a gift whose effect has no archive

// TikTok's effect list: an archive for the effects 7 and 8, none for 9.
class ListedSource final : public EffectSource {
 public:
  asio::awaitable<std::expected<std::vector<EffectAsset>, std::string>> fetch_effects(
      std::vector<std::uint64_t> ids) const override {
    std::vector<EffectAsset> out;
    for (std::uint64_t id : ids) {
      if (id == 7 || id == 8) {
        out.push_back(EffectAsset{.id = id,
                                  .md5 = std::nullopt,
                                  .url = "https://p16-webcast.tiktokcdn.com/fx/" + std::to_string(id) + ".zip"});
      }
    }
    co_return out;
  }
};

// The CDN: the sample archive, held back while `hold` is set, refused while `refuse` is set.
class GatedDownloader final : public EffectDownloader {
 public:
  asio::awaitable<std::expected<std::string, std::string>> download(std::string) const override {
    ++calls;
    if (hold) (void)co_await gate.receive();
    if (refuse) co_return std::unexpected(std::string("refusé"));
    co_return testing::sample_archive();
  }
  mutable std::atomic<int> calls{0};
  std::atomic<bool> hold{false};
  std::atomic<bool> refuse{false};
  async::Channel<std::monostate> gate{4};
};

struct PlayerFixture {
  trovalen::testing::TempDir dir;
  async::Runtime runtime;
  std::shared_ptr<GatedDownloader> downloader = std::make_shared<GatedDownloader>();
  std::shared_ptr<ManualPlayClock> clock = std::make_shared<ManualPlayClock>();
  std::shared_ptr<FxSettingsStore> settings =
      std::make_shared<FxSettingsStore>(dir / "gift-fx.json", FxSettings{}, [](std::string_view) { return true; });
  std::shared_ptr<EffectCache> cache;
  std::shared_ptr<EffectInstaller> installer;
  std::map<std::uint64_t, FxGift> gifts{
      {kRose, FxGift{.name = "Rose", .id = kRose, .effect_id = 7, .diamonds = 1}},
      {kLion, FxGift{.name = "", .id = kLion, .effect_id = 8, .diamonds = 29'999}},
      {kSilent, FxGift{.name = "Muet", .id = kSilent, .effect_id = 9, .diamonds = 5}},
      {12, FxGift{.name = "Sans animation", .id = 12, .effect_id = 0, .diamonds = 5}}};
  std::shared_ptr<GiftFxPlayer> player;
  std::shared_ptr<LiveConsumers> live = std::make_shared<LiveConsumers>();
  std::shared_ptr<ManualClock> wall = std::make_shared<ManualClock>(SystemClock().now_ms());
  std::optional<async::Broadcast<std::shared_ptr<const FxPlay>>::Receiver> pages;

  explicit PlayerFixture(milliseconds install_wait = milliseconds(10'000)) {
    cache =
        std::make_shared<EffectCache>(dir / "effects.json", std::make_shared<ListedSource>(), runtime.blocking_pool(),
                                      [this] { return static_cast<std::int64_t>(wall->now_ms()); });
    installer = std::make_shared<EffectInstaller>(dir / "gift-fx", cache, downloader, runtime.blocking_pool(),
                                                  [](std::uint64_t) {});
    player = std::make_shared<GiftFxPlayer>(
        GiftFxPlayer::Parts{.fx_dir = dir / "gift-fx",
                            .settings = settings,
                            .cache = cache,
                            .installer = installer,
                            .find_gift = [this](std::uint64_t id) -> std::optional<FxGift> {
                              auto found = gifts.find(id);
                              if (found == gifts.end()) return std::nullopt;
                              return found->second;
                            },
                            .screen_plays_gift = [this](std::uint64_t id) { return id == screen_gift.load(); },
                            .clock = clock,
                            .install_wait = install_wait});
    pages.emplace(player->plays().subscribe());
    add_gift_animation_step(*live, player, wall);
  }
  ~PlayerFixture() {
    player->queue()->close();
    player.reset();
    runtime.stop_and_join();
  }

  void start() { player->start(runtime.executor()); }

  void send(std::uint64_t gift_id, std::uint32_t count, std::uint32_t diamonds, std::string nick = "Léa",
            bool streakable = false, bool finished = true) {
    ZezaEvent event;
    event.user = ZezaUser{};
    event.user->id = "42";
    event.user->nick = std::move(nick);
    ZezaEventKind::Gift gift;
    gift.gift_id = gift_id;
    gift.gift_name = "Nom du live";
    gift.count = count;
    gift.diamonds = diamonds;
    gift.streakable = streakable;
    gift.streak_finished = finished;
    event.kind = gift;
    for (const auto& entry : *live->list()) entry.consumer->on_live_event(event);
  }

  // The next play the pages receive.
  FxPlay next_play() {
    auto received = runtime.run_blocking(pages->receive());
    EXPECT_TRUE(received.item);
    return received.item ? **received.item : FxPlay{};
  }

  std::vector<FxRequest> waiting() const {
    std::vector<FxRequest> out;
    for (auto& entry : player->queue()->front(1000)) out.push_back(entry.item);
    return out;
  }

  std::atomic<std::uint64_t> screen_gift{0};
};

TEST(GiftFxLiveStep, ChoosesWhichGiftsQueueAndWhatTheyCarry) {
  struct Case {
    const char* name;
    std::uint64_t gift;
    std::uint32_t count;
    std::uint32_t diamonds;
    bool streakable;
    bool finished;
    std::uint32_t min_coins;
    bool disabled;
    bool on_screen;
    bool queued;
  };
  const Case cases[] = {
      {"plain gift", kRose, 1, 1, false, true, 0, false, false, true},
      {"mid-streak", kRose, 3, 1, true, false, 0, false, false, false},
      {"end of streak", kRose, 15, 1, true, true, 0, false, false, true},
      {"one coin, minimum 1", kRose, 1, 1, false, true, 1, false, false, true},
      {"one coin, minimum 2", kRose, 1, 1, false, true, 2, false, false, false},
      {"two coins, minimum 2", kRose, 2, 1, false, true, 2, false, false, true},
      {"switched off", kRose, 1, 1'000, false, true, 0, true, false, false},
      {"a screen item plays it", kRose, 1, 1, false, true, 0, false, true, false},
      {"unknown gift", 999, 1, 1, false, true, 0, false, false, false},
      {"gift without effect", 12, 1, 5, false, true, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerFixture f;
    FxGlobal global;
    global.min_coins = c.min_coins;
    ASSERT_TRUE(f.settings->set_global_settings(global));
    if (c.disabled) {
      ASSERT_TRUE(f.settings->set_gift_enabled(c.gift, false));
    }
    if (c.on_screen) f.screen_gift = c.gift;
    f.send(c.gift, c.count, c.diamonds, "Léa", c.streakable, c.finished);
    const std::vector<FxRequest> queued = f.waiting();
    ASSERT_EQ(queued.size(), c.queued ? 1U : 0U);
    if (!c.queued) continue;
    EXPECT_EQ(queued[0].gift.id, c.gift);
    EXPECT_EQ(queued[0].count, c.count);
    EXPECT_EQ(queued[0].coins, std::uint64_t{c.count} * c.diamonds);
    EXPECT_EQ(queued[0].user, std::optional<std::string>("Léa"));
  }
}

TEST(GiftFxLiveStep, BlankNickGivesNoUserAndEmptyCatalogueNameTakesTheEventsName) {
  PlayerFixture f;
  f.send(kLion, 0, 29'999, "   ");
  const std::vector<FxRequest> queued = f.waiting();
  ASSERT_EQ(queued.size(), 1U);
  EXPECT_EQ(queued[0].user, std::nullopt);
  EXPECT_EQ(queued[0].gift.name, "Nom du live");
  EXPECT_EQ(queued[0].count, 1U);  // a count of 0 counts once
  EXPECT_EQ(queued[0].coins, 29'999U);
  EXPECT_EQ(queued[0].gift.effect_id, 8U);
}

TEST(GiftFxLiveStep, EffectKnownWithoutArchiveGetsNoAnimation) {
  PlayerFixture f;
  ASSERT_TRUE(f.runtime.run_blocking(f.cache->refresh({9})));
  f.send(kSilent, 1, 5);
  EXPECT_TRUE(f.waiting().empty());
  // Not yet known: the gift goes on and its play finds out.
  f.send(kRose, 1, 1);
  EXPECT_EQ(f.waiting().size(), 1U);
}

TEST(GiftFxLiveStep, SettingsSnapshotIsSharedUntilTheNextSave) {
  PlayerFixture f;
  const auto first = f.player->gift_fx_settings();
  EXPECT_EQ(first, f.player->gift_fx_settings());
  ASSERT_TRUE(f.settings->set_gift_enabled(kRose, false));
  const auto second = f.player->gift_fx_settings();
  EXPECT_NE(first, second);
  EXPECT_TRUE(second->disabled_gifts.contains(kRose));
  EXPECT_FALSE(first->disabled_gifts.contains(kRose));
}

TEST(GiftFxQueue, LimitRefusesTheNewestAndCountsIt) {
  PlayerFixture f;
  FxGlobal global;
  global.queue_limit = 3;
  ASSERT_TRUE(f.settings->set_global_settings(global));
  for (int i = 0; i < 4; ++i) f.send(kRose, 1, 1, "v" + std::to_string(i));
  EXPECT_EQ(f.player->queue()->counts(), (play_queue::QueueCounts{.pending = 3, .dropped = 1, .pages = 0}));
  const std::vector<FxRequest> queued = f.waiting();
  EXPECT_EQ(queued.back().user, std::optional<std::string>("v2"));
  // 0 means the largest limit again.
  global.queue_limit = 0;
  ASSERT_TRUE(f.settings->set_global_settings(global));
  f.send(kRose, 1, 1);
  EXPECT_EQ(f.player->queue()->counts().pending, 4U);
}

TEST(GiftFxQueue, WaitsForAPageThenPlaysOneAfterAnotherInstallingOnDemand) {
  PlayerFixture f;
  f.start();
  f.send(kRose, 1, 1, "Léa");
  f.send(kLion, 2, 29'999, "Noé");
  // No page: nothing plays, nothing is lost.
  EXPECT_EQ(f.player->queue()->counts().pending, 2U);
  f.player->queue()->attach_page();

  const FxPlay first = f.next_play();
  EXPECT_EQ(first.seq, 1U);
  EXPECT_EQ(first.gift_name, "Rose");
  EXPECT_EQ(first.user, std::optional<std::string>("Léa"));
  ASSERT_TRUE(first.config);  // installed during the wait
  EXPECT_EQ(first.config->frames, 48U);
  EXPECT_TRUE(gift_animation_asset(f.dir / "gift-fx", 7));
  // The queue holds the next one for the first's 48 frames.
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return f.clock->sleeping().size() == 1; }));
  EXPECT_EQ(f.clock->sleeping()[0], milliseconds(2'300));
  EXPECT_EQ(f.player->queue()->current_play()->seq, 1U);
  EXPECT_EQ(f.player->queue()->counts().pending, 1U);

  f.clock->advance(milliseconds(2'300));
  const FxPlay second = f.next_play();
  EXPECT_EQ(second.seq, 2U);
  EXPECT_EQ(second.gift_name, "Nom du live");
  EXPECT_EQ(second.coins, 59'998U);
  EXPECT_EQ(second.count, 2U);
  EXPECT_EQ(f.downloader->calls.load(), 2);
}

TEST(GiftFxQueue, ClosedPagePausesAfterThePlayInProgressAndClearKeepsTheCounters) {
  PlayerFixture f;
  f.start();
  f.player->queue()->attach_page();
  f.send(kRose, 1, 1);
  (void)f.next_play();
  f.player->queue()->detach_page();
  f.send(kRose, 1, 1);
  f.send(kRose, 1, 1);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return f.clock->sleeping().size() == 1; }));
  f.clock->advance(milliseconds(2'300));
  // The player looks again and finds no page: both wait.
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return f.clock->sleeping().empty(); }));
  EXPECT_EQ(f.player->queue()->counts().pending, 2U);
  EXPECT_EQ(f.player->queue()->clear(), 2U);
  EXPECT_EQ(f.player->queue()->counts(), (play_queue::QueueCounts{.pending = 0, .dropped = 0, .pages = 0}));
}

TEST(GiftFxPlay, InstallationStillRunningAfterTheWaitPlaysWithoutVideoAndFinishesAlone) {
  PlayerFixture f(milliseconds(50));
  f.downloader->hold = true;
  FxRequest request{.gift = f.gifts[kRose], .user = "Léa", .coins = 1, .count = 1};
  const FxPlay play = f.runtime.run_blocking(f.player->play_gift_request(request));
  EXPECT_FALSE(play.config);
  EXPECT_EQ(fx_play_duration(play), milliseconds(6'300));
  EXPECT_EQ(f.next_play().seq, play.seq);
  ASSERT_EQ(f.downloader->gate.try_send(std::monostate{}), async::SendResult::Ok);
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return gift_animation_asset(f.dir / "gift-fx", 7).has_value(); }));
  const FxPlay again = f.runtime.run_blocking(f.player->play_gift_request(request));
  EXPECT_TRUE(again.config);
  EXPECT_EQ(f.downloader->calls.load(), 1);
}

TEST(GiftFxPlay, RecentFailureIsNotRetriedForTwoMinutes) {
  PlayerFixture f;
  f.downloader->refuse = true;
  FxRequest request{.gift = f.gifts[kRose], .user = std::nullopt, .coins = 1, .count = 1};
  EXPECT_FALSE(f.runtime.run_blocking(f.player->play_gift_request(request)).config);
  EXPECT_EQ(f.downloader->calls.load(), 1);
  EXPECT_TRUE(f.player->failed_recently(7));
  EXPECT_FALSE(f.runtime.run_blocking(f.player->play_gift_request(request)).config);
  EXPECT_EQ(f.downloader->calls.load(), 1);
}

TEST(GiftFxPlay, MessageKeysAndDurations) {
  FxPlay play{.seq = 3,
              .gift_id = kRose,
              .gift_name = "<img src=x onerror=alert(1)>",
              .coins = 2,
              .count = 2,
              .user = std::nullopt,
              .effect_id = 7,
              .config = std::nullopt,
              .test = true};
  EXPECT_EQ(boost::json::serialize(fx_play_json(play)),
            R"({"seq":3,"gift_id":5655,"gift_name":"<img src=x onerror=alert(1)>","coins":2,"count":2,"user":null,)"
            R"("effect_id":7,"video":null,"config":null,"test":true})");
  play.user = "Léa";
  play.config = VapConfig{.path = "",
                          .rgb = {0, 0, 540, 960},
                          .alpha = {540, 0, 540, 960},
                          .video_w = 1080,
                          .video_h = 960,
                          .w = 540,
                          .h = 960,
                          .frames = 48,
                          .has_audio = true};
  EXPECT_EQ(boost::json::serialize(fx_play_json(play)),
            R"({"seq":3,"gift_id":5655,"gift_name":"<img src=x onerror=alert(1)>","coins":2,"count":2,"user":"Léa",)"
            R"("effect_id":7,"video":"/o/fx/v/7.mp4","config":{"video_w":1080,"video_h":960,"w":540,"h":960,)"
            R"("rgb":[0,0,540,960],"alpha":[540,0,540,960],"frames":48,"has_audio":true},"test":true})");

  const std::pair<std::optional<std::uint32_t>, long> durations[] = {
      {std::nullopt, 6'300}, {240, 10'300}, {1'500, 58'300}, {1, 341}, {0, 341}, {1'392, 58'300}};
  for (const auto& [frames, ms] : durations) {
    SCOPED_TRACE(frames.value_or(9999));
    FxPlay p;
    if (frames) p.config = VapConfig{.frames = *frames};
    EXPECT_EQ(fx_play_duration(p), milliseconds(ms));
  }
}

}  // namespace
}  // namespace trovalen::gift_fx
