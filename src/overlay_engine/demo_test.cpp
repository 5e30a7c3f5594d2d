#include "overlay_engine/demo.h"

#include "base/clock.h"
#include "overlay_engine/instances.h"
#include "overlay_live/overlays_state.h"
#include "overlay_live/preview_demos.h"
#include "overlay_store/store.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::AlertType;
using overlay_store::OverlayKind;

constexpr std::uint64_t kDemoT0 = 1'700'000'001'000;

struct DemoFixture {
  DemoFixture() {
    auto stores = std::make_shared<overlay_store::OverlayStores>();
    stores->instances = std::make_shared<overlay_store::OverlayInstanceStore>("unused-overlays.json",
                                                                              overlay_store::InstanceList{}, false);
    state = std::make_shared<overlay_live::OverlaysState>(stores, clock, 7);
  }
  [[nodiscard]] DemoContent demo(OverlayKind kind, bool frozen, overlay_live::PreviewTest test = {}) const {
    return make_demo_content(*state, *demo_overlay_for_kind(std::string("demo-") + word(kind)), clock->now_ms(), frozen,
                             test);
  }
  static std::string word(OverlayKind kind) {
    std::string name(overlay_store::enum_name(kind));
    std::ranges::replace(name, '_', '-');
    return name;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kDemoT0);
  std::shared_ptr<overlay_live::OverlaysState> state;
};

TEST(DemoContentTest, AStillChatShowsItsFirstMessagesAndARunningOneMovesEverySixSeconds) {
  DemoFixture fixture;
  const DemoContent still = fixture.demo(OverlayKind::chat, true);
  EXPECT_FALSE(still.refresh_at_ms);
  ASSERT_EQ(still.state.chat.lines.size(), 5U);
  EXPECT_EQ(still.state.chat.lines.front()->text, "Salut tout le monde !");
  EXPECT_EQ(still.state.chat.lines.front()->user.nick, "Viewer 2");
  EXPECT_TRUE(still.state.chat.lines[2]->subscriber);
  EXPECT_TRUE(still.state.chat.lines[4]->moderator);

  const DemoContent running = fixture.demo(OverlayKind::chat, false);
  const std::uint64_t step = kDemoT0 / 6'000;
  EXPECT_EQ(running.refresh_at_ms, (step + 1) * 6'000);
  EXPECT_EQ(running.state.chat.lines.front()->user.nick, "Viewer " + std::to_string((step + 1) % 9 + 1));
}

TEST(DemoContentTest, TheStillKindsShowTheirFixedContent) {
  DemoFixture fixture;
  const DemoContent viewers = fixture.demo(OverlayKind::viewers, false);
  EXPECT_EQ(viewers.state.viewers, 1'234U);
  EXPECT_EQ(viewers.state.peak_viewers, 2'480U);
  EXPECT_FALSE(viewers.refresh_at_ms);
  const DemoContent goal = fixture.demo(OverlayKind::goal_bar, false);
  ASSERT_TRUE(goal.state.goal);
  EXPECT_EQ(goal.state.goal->current, 600U);
  EXPECT_EQ(goal.state.goal->target, 1'000U);
  const DemoContent words = fixture.demo(OverlayKind::word_board, true);
  ASSERT_TRUE(words.state.word_board);
  EXPECT_EQ(words.state.word_board->entries.front().total, 121U);
  EXPECT_EQ(words.state.word_board->entries.back().total, 13U);
  EXPECT_TRUE(fixture.demo(OverlayKind::jar, true).state.jar.coins.empty()) << "no catalogue, no coin";
}

TEST(DemoContentTest, AJarDemoTakesAThirdOfItsCapacityFromTheFirstEightGifts) {
  DemoFixture fixture;
  fixture.state->demo_gifts_hook.set([] {
    std::vector<overlay_live::DemoGift> gifts;
    for (std::uint64_t i = 0; i < 12; ++i) gifts.push_back({"g", 100 + i, static_cast<std::uint32_t>(i + 1)});
    return gifts;
  });
  const DemoContent jar = fixture.demo(OverlayKind::jar, true);  // capacity 150: 50 bounded to 40
  ASSERT_EQ(jar.state.jar.coins.size(), 40U);
  EXPECT_EQ(jar.state.jar.coins[7].g, 107U);
  EXPECT_EQ(jar.state.jar.coins[8].g, 100U);
  EXPECT_EQ(jar.state.jar.total_diamonds, 5U * 36U) << "five rounds of the eight gifts";
}

// Twelve gifts: gift i has id 100 + i and costs i + 1 diamonds.
void demo_set_twelve_gifts(overlay_live::OverlaysState& state) {
  state.demo_gifts_hook.set([] {
    std::vector<overlay_live::DemoGift> gifts;
    for (std::uint64_t i = 0; i < 12; ++i) gifts.push_back({"g", 100 + i, static_cast<std::uint32_t>(i + 1)});
    return gifts;
  });
}

overlay_store::OverlayInstance demo_alerts_with(std::initializer_list<std::pair<AlertType, std::uint32_t>> enabled) {
  overlay_store::OverlayInstance instance = *demo_overlay_for_kind("demo-alerts");
  auto& settings = *instance.settings.get_if<overlay_store::AlertsSettings>();
  for (auto* type : {&settings.gift, &settings.follow, &settings.subscribe, &settings.share}) type->enabled = false;
  for (const auto& [type, seconds] : enabled) {
    auto& part = type == AlertType::gift     ? settings.gift
                 : type == AlertType::follow ? settings.follow
                 : type == AlertType::share  ? settings.share
                                             : settings.subscribe;
    part.enabled = true;
    part.duration_s = seconds;
  }
  return instance;
}

TEST(DemoContentTest, AlertsCycleThroughTheEnabledTypesOnePeriodEach) {
  DemoFixture fixture;
  demo_set_twelve_gifts(*fixture.state);
  const overlay_store::OverlayInstance gift_and_share = demo_alerts_with({{AlertType::gift, 5}, {AlertType::share, 3}});
  constexpr overlay_live::PreviewTest kCycle{};

  // Period 6,500 ms; 66,000 is in period 10 (a gift, step 11) and 75,000 in period 11 (a share).
  const DemoContent gift = make_demo_content(*fixture.state, gift_and_share, 66'000, false, kCycle);
  ASSERT_TRUE(gift.state.alerts.current);
  const auto& shown = *gift.state.alerts.current;
  EXPECT_EQ(shown.seq, 11U);
  EXPECT_EQ(shown.from_ms, 65'000U);
  EXPECT_EQ(shown.until_ms, 70'000U);
  EXPECT_EQ(shown.item.viewer.nick, "Viewer 3");
  ASSERT_TRUE(shown.item.gift);
  EXPECT_EQ(shown.item.gift->gift_id, 102U) << "step 14 picks entry 14 x 37 mod 12";
  EXPECT_EQ(shown.item.gift->count, 10U);
  EXPECT_EQ(shown.item.gift->value, 30U);
  EXPECT_EQ(gift.refresh_at_ms, 70'000U);

  const DemoContent share_shown = make_demo_content(*fixture.state, gift_and_share, 72'000, false, kCycle);
  ASSERT_TRUE(share_shown.state.alerts.current);
  EXPECT_EQ(share_shown.state.alerts.current->item.type, AlertType::share);
  EXPECT_EQ(share_shown.state.alerts.current->until_ms, 74'500U);
  const DemoContent gap = make_demo_content(*fixture.state, gift_and_share, 75'000, false, kCycle);
  EXPECT_FALSE(gap.state.alerts.current) << "the 1.5 s gap shows nothing";
  EXPECT_EQ(gap.refresh_at_ms, 78'000U);

  const DemoContent still = make_demo_content(*fixture.state, gift_and_share, 66'000, true, kCycle);
  ASSERT_TRUE(still.state.alerts.current);
  EXPECT_EQ(still.state.alerts.current->seq, 1U);
  EXPECT_EQ(still.state.alerts.current->from_ms, 66'000U);
  EXPECT_EQ(still.state.alerts.current->until_ms, 66'000U + 3'600'000U);
  EXPECT_EQ(still.state.alerts.current->item.gift->gift_id, 102U);
  EXPECT_FALSE(still.refresh_at_ms);

  // None enabled: a gift every 6,500 ms for the gift type's own duration.
  overlay_store::OverlayInstance none = demo_alerts_with({});
  none.settings.get_if<overlay_store::AlertsSettings>()->gift.duration_s = 2;
  const DemoContent fallback = make_demo_content(*fixture.state, none, 13'100, false, kCycle);
  ASSERT_TRUE(fallback.state.alerts.current);
  EXPECT_EQ(fallback.state.alerts.current->item.type, AlertType::gift);
  EXPECT_EQ(fallback.state.alerts.current->from_ms, 13'000U);
  EXPECT_EQ(fallback.state.alerts.current->until_ms, 15'000U);

  fixture.state->demo_gifts_hook.set([] { return std::vector<overlay_live::DemoGift>{}; });
  const DemoContent no_catalogue = make_demo_content(*fixture.state, gift_and_share, 66'000, false, kCycle);
  EXPECT_FALSE(no_catalogue.state.alerts.current) << "no catalogue, no gift alert";
  EXPECT_EQ(no_catalogue.refresh_at_ms, 71'500U);
}

TEST(DemoContentTest, AFocusedAlertTypeRepeatsFromTheTestStartEvenWhenDisabled) {
  DemoFixture fixture;
  demo_set_twelve_gifts(*fixture.state);
  overlay_store::OverlayInstance instance = demo_alerts_with({{AlertType::gift, 5}});
  instance.settings.get_if<overlay_store::AlertsSettings>()->subscribe.duration_s = 2;
  const overlay_live::PreviewTest subscribe{static_cast<std::uint8_t>(AlertType::subscribe), 100'000};

  // Period 3,500 ms from 100,000: 114,500 is in the fifth.
  const DemoContent demo = make_demo_content(*fixture.state, instance, 114'500, false, subscribe);
  ASSERT_TRUE(demo.state.alerts.current);
  const auto& shown = *demo.state.alerts.current;
  EXPECT_EQ(shown.item.type, AlertType::subscribe);
  EXPECT_EQ(shown.item.months, 6U);
  EXPECT_EQ(shown.item.viewer.nick, "Viewer 6");
  EXPECT_EQ(shown.seq, 100'005U);
  EXPECT_EQ(shown.from_ms, 114'000U);
  EXPECT_EQ(shown.until_ms, 116'000U);
  EXPECT_EQ(demo.refresh_at_ms, 116'000U);

  const DemoContent gap = make_demo_content(*fixture.state, instance, 116'200, false, subscribe);
  EXPECT_FALSE(gap.state.alerts.current);
  EXPECT_EQ(gap.refresh_at_ms, 117'500U);
}

overlay_store::OverlayInstance demo_events_with(bool all_kinds, std::uint32_t min_diamonds, std::uint32_t entries) {
  overlay_store::OverlayInstance instance = *demo_overlay_for_kind("demo-events");
  auto& settings = *instance.settings.get_if<overlay_store::EventsSettings>();
  settings.follows = settings.shares = settings.subscribes = settings.results = all_kinds;
  settings.gifts = true;
  settings.min_diamonds = min_diamonds;
  settings.max_entries = entries;
  return instance;
}

TEST(DemoContentTest, EventsShowTheKindsTheOverlayShowsInTurn) {
  DemoFixture fixture;
  demo_set_twelve_gifts(*fixture.state);

  // Every kind shown: entry l is candidate l mod 5; from 6 s step 7 the entries are 8 to 12.
  const DemoContent running = make_demo_content(*fixture.state, demo_events_with(true, 1, 30), 42'010, false, {});
  ASSERT_EQ(running.state.recent.entries.size(), 5U) << "at most five entries";
  const overlay_live::RecentEntry& eighth = running.state.recent.entries.front();
  EXPECT_EQ(eighth.user.nick, "Viewer 9");
  ASSERT_TRUE(std::holds_alternative<overlay_live::RecentSubscribe>(eighth.what));
  EXPECT_EQ(std::get<overlay_live::RecentSubscribe>(eighth.what).months, 9U);
  EXPECT_TRUE(std::holds_alternative<overlay_live::RecentResult>(running.state.recent.entries[1].what));
  EXPECT_TRUE(std::holds_alternative<overlay_live::RecentFollow>(running.state.recent.entries[2].what));
  EXPECT_EQ(running.refresh_at_ms, 48'000U);

  // Gifts only, from 100 diamonds: entry 1's gift (id 104, 5 diamonds, 5 sent) is raised to 20.
  const DemoContent gifts = make_demo_content(*fixture.state, demo_events_with(false, 100, 1), 42'010, true, {});
  ASSERT_EQ(gifts.state.recent.entries.size(), 1U);
  ASSERT_TRUE(std::holds_alternative<overlay_live::RecentGift>(gifts.state.recent.entries.front().what));
  const auto& gift = std::get<overlay_live::RecentGift>(gifts.state.recent.entries.front().what);
  EXPECT_EQ(gift.gift_id, 104U);
  EXPECT_EQ(gift.count, 20U);
  EXPECT_EQ(gift.total, 100U);
  EXPECT_FALSE(gifts.refresh_at_ms);

  // A free gift never reaches the minimum: the entry falls back to a follow.
  fixture.state->demo_gifts_hook.set([] { return std::vector<overlay_live::DemoGift>{{"free", 1, 0}}; });
  const DemoContent free = make_demo_content(*fixture.state, demo_events_with(false, 1, 1), 42'010, true, {});
  ASSERT_EQ(free.state.recent.entries.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<overlay_live::RecentFollow>(free.state.recent.entries.front().what));
}

// ---- Cards, cannon, hearts and action feed --------------------------------------------------------

TEST(DemoContentTest, CardsComeOnePerPeriodWithTheirStepsFigures) {
  DemoFixture fixture;
  const auto instance = [](OverlayKind kind) { return *demo_overlay_for_kind("demo-" + DemoFixture::word(kind)); };
  struct Case {
    const char* name;
    OverlayKind kind;
    std::uint64_t now_ms;  // inside the display of step E
    std::uint64_t step;
    std::uint64_t value;
    std::optional<std::uint32_t> rank;
    std::optional<std::uint64_t> milestone;
    std::uint64_t until_ms;
  };
  // Score and tap cards show 10 s in periods of 11.5 s; identity cards 12 s in periods of 13.5 s.
  const Case cases[] = {
      {"score", OverlayKind::score, 117'000, 11, 2'500, 2, std::nullopt, 125'000},
      {"tap card with a milestone", OverlayKind::tap_card, 126'600, 12, 100'000, 1, 100'000, 136'500},
      {"tap card", OverlayKind::tap_card, 11'600, 2, 100'000, 1, std::nullopt, 21'500},
      {"identity card", OverlayKind::id_card, 27'005, 3, 0, std::nullopt, std::nullopt, 39'000},
  };
  for (const Case& c : cases) {
    const DemoContent demo = make_demo_content(*fixture.state, instance(c.kind), c.now_ms, false, {});
    ASSERT_TRUE(demo.state.cards.current) << c.name;
    const auto& shown = *demo.state.cards.current;
    EXPECT_EQ(shown.seq, c.step) << c.name;
    EXPECT_EQ(shown.item.request.viewer, overlay_live::demo_viewer(c.step % 9 + 1)) << c.name;
    EXPECT_EQ(shown.item.value, c.value) << c.name;
    EXPECT_EQ(shown.item.rank, c.rank) << c.name;
    EXPECT_EQ(shown.item.request.milestone, c.milestone) << c.name;
    EXPECT_EQ(shown.until_ms, c.until_ms) << c.name;
    EXPECT_EQ(demo.refresh_at_ms, c.until_ms) << c.name;
  }
  const DemoContent gap = make_demo_content(*fixture.state, instance(OverlayKind::score), 126'000, false, {});
  EXPECT_FALSE(gap.state.cards.current) << "the gap between two cards";
  EXPECT_EQ(gap.refresh_at_ms, 126'500U);
  const DemoContent still = make_demo_content(*fixture.state, instance(OverlayKind::score), 117'000, true, {});
  ASSERT_TRUE(still.state.cards.current);
  EXPECT_EQ(still.state.cards.current->seq, 1U);
  EXPECT_EQ(still.state.cards.current->until_ms, 117'000U + 3'600'000);
  EXPECT_FALSE(still.refresh_at_ms);
}

TEST(DemoContentTest, TheCannonFiresAndHeartsRiseEveryTwoAndAHalfSeconds) {
  DemoFixture fixture;
  const auto instance = [](OverlayKind kind) { return *demo_overlay_for_kind("demo-" + DemoFixture::word(kind)); };
  const DemoContent empty = make_demo_content(*fixture.state, instance(OverlayKind::cannon), 17'800, false, {});
  EXPECT_TRUE(empty.state.cannon.items.empty()) << "no catalogue, no shot";
  EXPECT_EQ(empty.refresh_at_ms, 20'000U);

  demo_set_twelve_gifts(*fixture.state);
  const DemoContent cannon = make_demo_content(*fixture.state, instance(OverlayKind::cannon), 17'800, false, {});
  ASSERT_EQ(cannon.state.cannon.items.size(), 1U);
  const overlay_live::CannonShot& shot = cannon.state.cannon.items.front();
  EXPECT_EQ(shot.viewer, overlay_live::demo_viewer(8));
  EXPECT_EQ(shot.gift.gift_id, 111U) << "step 7 with offset 148: entry (7 × 37 + 148) mod 12";
  EXPECT_EQ(shot.gift.count, 10U);
  EXPECT_EQ(shot.gift.value, 120U);
  EXPECT_EQ(shot.seq, 8U);
  EXPECT_EQ(shot.at_ms, 17'500U);
  EXPECT_EQ(cannon.refresh_at_ms, 20'000U);
  const DemoContent still = make_demo_content(*fixture.state, instance(OverlayKind::cannon), 17'800, true, {});
  ASSERT_EQ(still.state.cannon.items.size(), 1U);
  EXPECT_EQ(still.state.cannon.items.front().gift.gift_id, 104U) << "step 0: entry 148 mod 12";
  EXPECT_EQ(still.state.cannon.items.front().gift.count, 5U);
  EXPECT_EQ(still.state.cannon.items.front().at_ms, 17'800U);
  EXPECT_FALSE(still.refresh_at_ms);

  const DemoContent hearts = make_demo_content(*fixture.state, instance(OverlayKind::hearts), 17'800, false, {});
  ASSERT_EQ(hearts.state.hearts.items.size(), 1U);
  EXPECT_EQ(hearts.state.hearts.items.front(),
            (overlay_live::HeartsBurst{overlay_live::demo_viewer(8), 250, 8, 17'500}));
  EXPECT_EQ(hearts.refresh_at_ms, 20'000U);
  EXPECT_EQ(make_demo_content(*fixture.state, instance(OverlayKind::hearts), 17'800, true, {}).state.hearts.items,
            (std::deque<overlay_live::HeartsBurst>{{overlay_live::demo_viewer(1), 60, 1, 17'800}}));
}

TEST(DemoContentTest, TheActionFeedShowsFourRowsMovingEverySixSeconds) {
  DemoFixture fixture;
  const DemoContent demo =
      make_demo_content(*fixture.state, *demo_overlay_for_kind("demo-action-feed"), 30'001, false, {});
  using overlay_live::ActionStatus;
  struct Row {
    const char* action;
    ActionStatus status;
    std::uint64_t viewer;
  };
  const Row expected[] = {{"Argent +10 000", ActionStatus::ok, 9},
                          {"Météo : orage", ActionStatus::pending, 8},
                          {"Spawn zombie", ActionStatus::failed, 7},
                          {"Pluie de TNT", ActionStatus::ok, 6}};
  ASSERT_EQ(demo.state.action_rows.size(), 4U);
  for (std::size_t i = 0; i < 4; ++i) {
    const overlay_live::ActionRow& row = demo.state.action_rows[i];
    EXPECT_EQ(row.action, expected[i].action) << i;
    EXPECT_EQ(row.status, expected[i].status) << i;
    EXPECT_EQ(row.viewer, overlay_live::demo_viewer(expected[i].viewer)) << i;
    EXPECT_EQ(row.message,
              row.status == ActionStatus::failed ? std::optional<std::string>("Jeu non démarré") : std::nullopt)
        << i;
  }
  EXPECT_EQ(demo.refresh_at_ms, 36'000U);
}

}  // namespace
}  // namespace trovalen::overlay_engine
