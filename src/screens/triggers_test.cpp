#include "screens/triggers.h"

#include "fakes/zeza_test_data.h"
#include "screens/live_step.h"
#include "screens/screens_fixture_for_test.h"
#include "startup/live_consumers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace trovalen::screens::triggers_test {
namespace {

using testing::FakeGiftAnimations;
using testing::FeedReader;
using testing::layout_of;
using testing::media_item;
using testing::screen_of;
using testing::StoreFixture;
using trovalen::testing::gift;
using trovalen::testing::viewer_event;

constexpr std::string_view kScreen = "0a1b2c3d";
constexpr std::string_view kIrl = "99999999";

// The store with the live's screens step over it; events go in as the sink hands them.
struct LiveFixture {
  explicit LiveFixture(std::vector<Screen> screens) : f(std::move(screens), &runtime) {
    add_screens_step(live, live_screen_triggers(f.store));
    reader = std::make_unique<FeedReader>(*f.store, runtime);
  }
  void send(const ZezaEvent& event) {
    for (const auto& entry : *live.list()) entry.consumer->on_live_event(event);
  }
  void new_live() {
    for (const auto& entry : *live.list()) entry.consumer->on_new_live("alice");
  }
  // The entries waiting in a screen's queue, as "item part/count copies user".
  std::vector<std::string> queued(std::string_view screen = kScreen) {
    std::vector<std::string> out;
    auto queue = f.store->find_queue(screen);
    if (!queue) return out;
    for (const auto& entry : queue->front(1000)) {
      const auto& media = std::get<QueuedMedia>(entry.item);
      out.push_back(fmt::format("{} {}/{} {} {}", media.play.item, media.part, media.count, media.play.display.copies,
                                media.play.user.value_or("-")));
    }
    return out;
  }

  async::Runtime runtime;
  StoreFixture f;
  LiveConsumers live;
  std::unique_ptr<FeedReader> reader;
};

Item repeating(std::string id, std::uint32_t repeat_max, ScreenTrigger trigger) {
  Item item = media_item(std::move(id), MediaKind::image, std::move(trigger));
  item.display.repeat = true;
  item.display.repeat_max = repeat_max;
  return item;
}

Item sticker(std::string id, std::uint32_t copies) {
  Item item = media_item(std::move(id), MediaKind::sticker, {ScreenTrigger::MinGift{1}});
  item.file.clear();
  item.display.copies = copies;
  return item;
}

TEST(ScreenFirings, AGiftPlaysARepeatingItemPerUnitUpToItsRepeatMax) {
  LiveFixture live(
      {screen_of(std::string(kScreen), {repeating("five", 10, {ScreenTrigger::Gifts{{5655}}}),
                                        repeating("capped", 3, {ScreenTrigger::Gifts{{5655}}}),
                                        media_item("once", MediaKind::image, {ScreenTrigger::Gifts{{5655, 5655}}})})});
  live.send(viewer_event("u1", "Alice", gift(5, 1)));
  std::vector<std::string> queued = live.queued();
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (std::vector<std::string>{"capped 1/3 1 Alice", "capped 2/3 1 Alice", "capped 3/3 1 Alice",
                                              "five 1/5 1 Alice", "five 2/5 1 Alice", "five 3/5 1 Alice",
                                              "five 4/5 1 Alice", "five 5/5 1 Alice", "once 1/1 1 Alice"}));
}

TEST(ScreenFirings, RegressionAStickerComboIsCappedAtTenPlaysOf200) {
  LiveFixture live({screen_of(std::string(kScreen), {sticker("s3", 3), sticker("big", 200)})});
  // A combo's first update of 100 roses: the engine's increment is the sticker count.
  live.send(viewer_event("u1", "Alice", gift(100, 1, true, false)));
  std::vector<std::string> queued = live.queued();
  std::sort(queued.begin(), queued.end());
  std::vector<std::string> expected = {"s3 1/2 200 Alice", "s3 2/2 100 Alice"};
  for (int i = 1; i <= 10; ++i) expected.push_back(fmt::format("big {}/10 200 Alice", i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(queued, expected) << "200 x 100 = 20,000 stickers: 10 plays of 200, not 100";
}

TEST(ScreenFirings, ArrivalsFireOncePerViewerAndLiveForTheirPseudo) {
  Item everyone = media_item("everyone", MediaKind::image, {ScreenTrigger::Arrival{}});
  Item bob = media_item("bob", MediaKind::image, {ScreenTrigger::Arrival{"  @@Bob "}});
  Item ats = media_item("ats", MediaKind::image, {ScreenTrigger::Arrival{"@@"}});
  Item off = media_item("off", MediaKind::image, {ScreenTrigger::Arrival{}});
  off.enabled = false;
  LiveFixture live({screen_of(std::string(kScreen), {everyone, bob, ats, off})});
  ZezaEvent join = viewer_event("u1", "Someone", ZezaEventKind::Join{});
  join.user->handle = "BOB";
  live.send(join);
  ZezaEvent other = viewer_event("u2", "Claire", ZezaEventKind::Join{});
  live.send(other);
  live.send(join);  // twice in one live
  std::vector<std::string> queued = live.queued();
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (std::vector<std::string>{"ats 1/1 1 Claire", "ats 1/1 1 Someone", "bob 1/1 1 Someone",
                                              "everyone 1/1 1 Claire", "everyone 1/1 1 Someone"}));
  live.f.store->find_queue(kScreen)->clear();
  live.new_live();
  live.send(join);
  EXPECT_EQ(live.queued().size(), 3u) << "a new live fires the arrivals again";
}

TEST(ScreenFirings, AChatCommandMatchesTheWordInAnyCaseFollowedBySpaceOrTheEnd) {
  LiveFixture live(
      {screen_of(std::string(kScreen), {media_item("danse", MediaKind::image, {ScreenTrigger::Command{"danse"}})})});
  const struct {
    std::string text;
    bool fires;
  } lines[] = {{"!Danse maintenant", true}, {"  !danse", true}, {"!danser", false}, {"danse", false}};
  for (const auto& line : lines) {
    if (auto queue = live.f.store->find_queue(kScreen)) queue->clear();
    live.send(viewer_event("u1", "Alice", ZezaEventKind::Chat{line.text}));
    EXPECT_EQ(live.queued().size(), line.fires ? 1u : 0u) << line.text;
  }
}

TEST(ScreenFirings, DisabledItemsDoNotFireButStillLaunch) {
  Item off = media_item("off", MediaKind::image, {ScreenTrigger::Follow{}});
  off.enabled = false;
  LiveFixture live({screen_of(std::string(kScreen), {off})});
  live.send(viewer_event("u1", "Alice", ZezaEventKind::Follow{}));
  EXPECT_TRUE(live.queued().empty());
  auto launched = launch_screen_media(*live.f.store, "ecran-0a1b2c3d", std::optional<std::string>("Lea"));
  ASSERT_TRUE(launched) << launched.error();
  EXPECT_EQ(*launched, "Écran 0a1b2c3d · Média off");
  EXPECT_EQ(live.queued(), std::vector<std::string>{"off 1/1 1 Lea"});
}

TEST(ScreenLaunch, TargetsNameAScreenAndOptionallyAnItem) {
  LiveFixture live(
      {screen_of(std::string(kScreen), {media_item("i1", MediaKind::image), media_item("i2", MediaKind::audio)}),
       screen_of("11111111", {})});
  const struct {
    std::string target;
    std::string answer;
    bool exists;
  } cases[] = {{"ecran-0a1b2c3d", "Écran 0a1b2c3d · Média i1", true},
               {"ecran-0a1b2c3d-i2", "Écran 0a1b2c3d · Média i2", true},
               {"ecran-0a1b2c3d-nope", "Média introuvable sur cet écran.", false},
               {"ecran-11111111", "Média introuvable sur cet écran.", true},
               {"ecran-22222222", "Écran introuvable.", false},
               {"ecran", "Écran inconnu.", false},
               {"overlay-1", "Écran inconnu.", false}};
  for (const auto& c : cases) {
    auto answer = launch_screen_media(*live.f.store, c.target, std::nullopt);
    EXPECT_EQ(answer ? *answer : answer.error(), c.answer) << c.target;
    EXPECT_EQ(screen_target_exists(*live.f.store, c.target), c.exists) << c.target;
  }
}

TEST(ScreenFirings, ATestGoesToThePagesAtOnceAndALiveFiringWaits) {
  LiveFixture live({screen_of(std::string(kScreen), {media_item("i1", MediaKind::image, {ScreenTrigger::Follow{}})})});
  trigger_screen_item(*live.f.store, kScreen, "i1", 1, "Test", true, std::nullopt, 1);
  ASSERT_TRUE(live.reader->wait_for(1));
  const ScreenPlay play = live.reader->plays()[0];
  EXPECT_TRUE(play.test);
  EXPECT_EQ(play.src, "/o/screen/0a1b2c3d/f-0123456789abcdef.png");
  EXPECT_EQ(play.duration_ms, 5000u);
  EXPECT_TRUE(live.queued().empty());
  live.send(viewer_event("u1", "Alice", ZezaEventKind::Follow{}));
  EXPECT_EQ(live.queued(), std::vector<std::string>{"i1 1/1 1 Alice"});
}

TEST(ScreenFirings, StickersAndTheDisplayWindowsVideosAreMirroredToItsScreen) {
  Item clip = media_item("clip", MediaKind::video, {ScreenTrigger::Follow{}});
  clip.name = " Confettis ";
  Item other = media_item("other", MediaKind::video, {ScreenTrigger::Follow{}});
  Screen irl = screen_of(std::string(kIrl), {sticker("own", 1)}, true);
  irl.irl = true;
  LiveFixture live({screen_of(std::string(kScreen), {clip, other, sticker("st", 2)}, true), irl});
  live.f.store->set_irl_video_names({"Confettis"});
  live.send(viewer_event("u1", "Alice", gift(1, 1)));
  live.send(viewer_event("u1", "Alice", ZezaEventKind::Follow{}));
  ASSERT_TRUE(live.reader->wait_for(6));
  std::vector<std::string> sent;
  for (const ScreenPlay& play : live.reader->plays()) sent.push_back(play.screen + " " + play.item);
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"0a1b2c3d clip", "0a1b2c3d other", "0a1b2c3d st", "99999999 clip",
                                            "99999999 own", "99999999 st"}))
      << "nothing is mirrored from the display window's own screen";
}

TEST(ScreenPlays, SourcesAndLengthsFollowTheKind) {
  Item video = media_item("v", MediaKind::video);
  video.duration_ms = 700'000;
  Item short_sound = media_item("a", MediaKind::audio);
  short_sound.duration_ms = 100;
  Item unknown = media_item("u", MediaKind::video);
  Item timed = media_item("t", MediaKind::video);
  timed.display.duration_s = 7;
  Item tiktok = media_item("k", MediaKind::tiktok);
  tiktok.effect_id = 42;
  const struct {
    Item item;
    std::optional<std::uint64_t> gift;
    std::string src;
    std::uint64_t duration_ms;
  } cases[] = {{video, std::nullopt, "/o/screen/0a1b2c3d/f-0123456789abcdef.png", 300'000},
               {short_sound, std::nullopt, "/o/screen/0a1b2c3d/f-0123456789abcdef.png", 500},
               {unknown, std::nullopt, "/o/screen/0a1b2c3d/f-0123456789abcdef.png", 8'000},
               {timed, std::nullopt, "/o/screen/0a1b2c3d/f-0123456789abcdef.png", 7'000},
               {tiktok, std::nullopt, "/o/fx/v/42.mp4", 20'000},
               {sticker("s", 1), std::nullopt, "/o/gift/5655", 4'000},
               {sticker("s", 1), 0, "/o/gift/5655", 4'000},
               {sticker("s", 1), 6369, "/o/gift/6369", 4'000}};
  for (const auto& c : cases) {
    const ScreenPlay play = make_screen_play(kScreen, c.item, std::nullopt, false, c.gift, 300);
    EXPECT_EQ(play.src, c.src) << c.item.id;
    EXPECT_EQ(play.duration_ms, c.duration_ms) << c.item.id;
    if (c.item.kind == MediaKind::sticker) {
      EXPECT_EQ(play.display.copies, 200u) << "one play sticks 200 at most";
      EXPECT_EQ(play.gift, c.gift && *c.gift != 0 ? c.gift : std::nullopt);
    } else {
      EXPECT_FALSE(play.gift);
    }
  }
}

TEST(ScreenFirings, AGiftAnimationNotCachedYetIsShownOnceDownloaded) {
  Item tiktok = media_item("k", MediaKind::tiktok, {ScreenTrigger::Gifts{{5655}}});
  tiktok.effect_id = 42;
  LiveFixture live({screen_of(std::string(kScreen), {tiktok}, true)});
  trigger_screen_item(*live.f.store, kScreen, "k", 1, "Test", true, std::nullopt, 1);
  auto animations = std::make_shared<FakeGiftAnimations>();
  animations->downloads[42] = layout_of(48);
  live.f.store->set_gift_animations(animations);
  EXPECT_TRUE(screen_plays_gift(*live.f.store, 5655));
  EXPECT_FALSE(screen_plays_gift(*live.f.store, 1));
  trigger_screen_item(*live.f.store, kScreen, "k", 1, "Test", true, std::nullopt, 1);
  ASSERT_TRUE(live.reader->wait_for(1)) << "without the service nothing plays; with it, after the download";
  const ScreenPlay play = live.reader->plays()[0];
  ASSERT_TRUE(play.config);
  EXPECT_EQ(play.config->frames, 48u);
  EXPECT_EQ(play.duration_ms, 4'000u);
  EXPECT_EQ(live.reader->plays().size(), 1u);
}

TEST(GiftRouting, TheAnimationScreenTakesGiftsInItsQueueOrAtOnce) {
  LiveFixture live({screen_of(std::string(kScreen), {}), screen_of("11111111", {}, true)});
  GiftRequest request;
  request.entry.name = "Rose";
  EXPECT_FALSE(route_gift_to_screen(*live.f.store, request)) << "no service: shown elsewhere";
  auto animations = std::make_shared<FakeGiftAnimations>();
  live.f.store->set_gift_animations(animations);
  EXPECT_FALSE(route_gift_to_screen(*live.f.store, request)) << "no animation screen";
  animations->set_settings({.screen = "22222222"});
  EXPECT_FALSE(route_gift_to_screen(*live.f.store, request)) << "a screen that is gone";
  animations->set_settings({.screen = std::string(kScreen)});
  EXPECT_TRUE(route_gift_to_screen(*live.f.store, request));
  EXPECT_EQ(live.f.store->find_queue(kScreen)->counts().pending, 1u);
  animations->set_settings({.screen = "11111111"});
  EXPECT_TRUE(route_gift_to_screen(*live.f.store, request));
  ASSERT_TRUE(testing::wait_until([&] { return animations->plays_on_screens().size() == 1; }));
  EXPECT_EQ(animations->plays_on_screens()[0], "Rose@11111111");
  EXPECT_FALSE(live.f.store->find_queue("11111111")) << "a simultaneous screen queues nothing";
}

}  // namespace
}  // namespace trovalen::screens::triggers_test
