#include "screens/player.h"

#include "screens/screens_fixture_for_test.h"
#include "screens/triggers.h"

#include <gtest/gtest.h>

namespace trovalen::screens::player_test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing::FakeGiftAnimations;
using testing::FeedReader;
using testing::layout_of;
using testing::ManualPlayClock;
using testing::media_item;
using testing::screen_of;
using testing::StoreFixture;
using testing::wait_until;

constexpr std::string_view kScreen = "0a1b2c3d";

// A screen whose player runs on a clock the test moves.
struct PlayerFixture {
  explicit PlayerFixture(std::vector<Item> items, std::uint32_t gap_ms = 300)
      : f(screens(items, gap_ms), &runtime, clock) {
    reader = std::make_unique<FeedReader>(*f.store, runtime);
  }
  static std::vector<Screen> screens(std::vector<Item> items, std::uint32_t gap_ms) {
    Screen screen = screen_of(std::string(kScreen), std::move(items));
    screen.gap_ms = gap_ms;
    return {screen};
  }
  void fire(std::string_view item) { trigger_screen_item(*f.store, kScreen, item, 1, "Alice", false, std::nullopt, 1); }
  std::shared_ptr<ScreenQueue> queue() { return f.store->queue_for(std::string(kScreen)); }
  // Waits for the player to sleep, and says how long.
  std::optional<milliseconds> sleep() {
    if (!wait_until([&] { return clock->sleeping().size() == 1; })) return std::nullopt;
    return clock->sleeping()[0];
  }
  void finish_sleep() {
    const milliseconds slept = clock->sleeping().at(0);
    clock->advance(slept);
    wait_until([&] { return clock->sleeping().empty(); });
  }

  async::Runtime runtime;
  std::shared_ptr<ManualPlayClock> clock = std::make_shared<ManualPlayClock>();
  StoreFixture f;
  std::unique_ptr<FeedReader> reader;
};

TEST(ScreenPlayer, PlaysOneAtATimeWhileAPageFollowsWithThePauseAfterEach) {
  PlayerFixture p({media_item("a", MediaKind::image), media_item("b", MediaKind::image)}, 500);
  p.fire("a");
  p.fire("b");
  auto queue = p.queue();
  EXPECT_EQ(queue->counts().pending, 2u) << "no page: nothing is taken";
  queue->attach_page();
  EXPECT_EQ(p.sleep(), milliseconds(5'500));
  ASSERT_TRUE(p.reader->wait_for(1));
  EXPECT_EQ(p.reader->plays()[0].item, "a");
  ASSERT_TRUE(p.f.store->current_play_of(kScreen));
  EXPECT_EQ(std::get<QueuedMedia>(*p.f.store->current_play_of(kScreen)).play.item, "a");
  p.clock->advance(5'499ms);
  EXPECT_TRUE(p.f.store->current_play_of(kScreen)) << "the current play lasts its length and the pause";
  EXPECT_EQ(p.reader->plays().size(), 1u);
  p.clock->advance(1ms);
  ASSERT_TRUE(p.reader->wait_for(2));
  EXPECT_EQ(p.reader->plays()[1].item, "b");
  EXPECT_LT(p.reader->plays()[0].seq, p.reader->plays()[1].seq);
}

// A page keeps an entry's row as it starts: what plays is known by the id it waited under.
TEST(ScreenPlayer, AnEntryThatStartsKeepsTheIdItWaitedUnder) {
  PlayerFixture p({media_item("a", MediaKind::image), media_item("b", MediaKind::image)});
  p.fire("a");
  p.fire("b");
  auto queue = p.queue();
  const auto waiting = queue->front(2);
  ASSERT_EQ(waiting.size(), 2u);
  queue->attach_page();
  ASSERT_TRUE(p.sleep());
  ASSERT_TRUE(queue->current_entry());
  EXPECT_EQ(queue->current_entry()->id, waiting[0].id);
  p.finish_sleep();
  ASSERT_TRUE(p.sleep());
  ASSERT_TRUE(queue->current_entry());
  EXPECT_EQ(queue->current_entry()->id, waiting[1].id);
  EXPECT_EQ(std::get<QueuedMedia>(queue->current_entry()->item).play.item, "b");
}

TEST(ScreenPlayer, ThePauseIsThreeSecondsAtMostAndLengthsFollowTheKind) {
  Item video = media_item("video", MediaKind::video);
  video.duration_ms = 12'000;
  Item unknown = media_item("unknown", MediaKind::video);
  Item huge = media_item("huge", MediaKind::audio);
  huge.duration_ms = 700'000;
  Item short_anim = media_item("anim48", MediaKind::tiktok);
  short_anim.effect_id = 48;
  Item long_anim = media_item("anim2000", MediaKind::tiktok);
  long_anim.effect_id = 2000;
  const struct {
    Item item;
    milliseconds slept;
    std::uint64_t page_ms;
  } cases[] = {{video, 15'000ms, 12'000},
               {unknown, 11'000ms, 8'000},
               {huge, 303'000ms, 300'000},
               {short_anim, 5'000ms, 4'000},
               {long_anim, 61'000ms, 60'000}};
  for (const auto& c : cases) {
    PlayerFixture p({c.item}, 10'000);
    auto animations = std::make_shared<FakeGiftAnimations>();
    animations->cache[48] = layout_of(48);
    animations->cache[2000] = layout_of(2000);
    p.f.store->set_gift_animations(animations);
    p.fire(c.item.id);
    p.queue()->attach_page();
    EXPECT_EQ(p.sleep(), c.slept) << c.item.id << ": the gap of 10000 counts as 3000";
    ASSERT_TRUE(p.reader->wait_for(1));
    EXPECT_EQ(p.reader->plays()[0].duration_ms, c.page_ms) << c.item.id;
  }
}

TEST(ScreenPlayer, GiftAnimationsRoutedToTheScreenWaitTheirFrames) {
  const struct {
    std::optional<AnimationLayout> layout;
    milliseconds slept;
  } cases[] = {{layout_of(24), 1'300ms + 300ms}, {std::nullopt, 6'300ms + 300ms}};
  for (const auto& c : cases) {
    PlayerFixture p({});
    auto animations = std::make_shared<FakeGiftAnimations>();
    animations->layout_of_plays = c.layout;
    animations->set_settings({.screen = std::string(kScreen)});
    p.f.store->set_gift_animations(animations);
    GiftRequest request;
    request.entry.name = "Lion";
    request.count = 2;
    ASSERT_TRUE(route_gift_to_screen(*p.f.store, request));
    p.queue()->attach_page();
    EXPECT_EQ(p.sleep(), c.slept);
    EXPECT_EQ(animations->plays_on_screens(), std::vector<std::string>{"Lion@0a1b2c3d"});
    ASSERT_TRUE(p.f.store->current_play_of(kScreen));
    EXPECT_EQ(std::get<GiftPlay>(*p.f.store->current_play_of(kScreen)).count, 2u);
  }
}

TEST(ScreenPlayer, AnAnimationThatCannotBeHadCostsNoTime) {
  Item missing = media_item("missing", MediaKind::tiktok);
  missing.effect_id = 7;
  PlayerFixture p({missing, media_item("next", MediaKind::image)});
  p.f.store->set_gift_animations(std::make_shared<FakeGiftAnimations>());
  p.fire("missing");
  p.fire("next");
  p.queue()->attach_page();
  EXPECT_EQ(p.sleep(), milliseconds(5'300));
  ASSERT_TRUE(p.reader->wait_for(1));
  EXPECT_EQ(p.reader->plays()[0].item, "next");
}

TEST(ScreenPlayer, RegressionADeletedScreensPlayerEndsInsteadOfWaitingForever) {
  PlayerFixture p({media_item("a", MediaKind::image), media_item("b", MediaKind::image)});
  p.fire("a");
  p.fire("b");
  std::weak_ptr<ScreenQueue> queue = p.queue();
  queue.lock()->attach_page();
  ASSERT_TRUE(p.sleep());
  p.f.store->remove_queue(kScreen);
  // Nothing else holds the queue once its player ended, mid-sleep, without the clock moving.
  EXPECT_TRUE(wait_until([&] { return queue.expired(); }));
  EXPECT_EQ(p.reader->plays().size(), 1u) << "nothing more for the deleted screen";
}

}  // namespace
}  // namespace trovalen::screens::player_test
