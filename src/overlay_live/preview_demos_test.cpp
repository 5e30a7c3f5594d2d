#include "overlay_live/preview_demos.h"

#include "overlay_live/commands_fixture_for_test.h"
#include "overlay_live/preview_runner.h"
#include "overlay_live/random_fake_for_test.h"

#include <gtest/gtest.h>

#include <set>

namespace trovalen::overlay_live {
namespace {

using overlay_store::AlertType;
using overlay_store::OverlayKind;

class PreviewDemos : public LiveCommandsTest {
 protected:
  PreviewState press(const std::string& id, int times = 1) {
    for (int i = 0; i < times; ++i) EXPECT_TRUE(run_preview(*state, id, PreviewPress{}));
    return *preview_of(id);
  }
};

TEST(PreviewDraw, ThePressNumberPicksTheViewerTheGiftAndTheCount) {
  std::vector<DemoGift> gifts;
  for (std::uint64_t i = 0; i < 40; ++i) gifts.push_back({"g" + std::to_string(i), 100 + i, 1});
  const DemoDraw first = demo_draw(1, gifts);
  EXPECT_EQ(first.viewer, (overlay_store::Viewer{"apercu-2", "Viewer 2", std::nullopt}));
  EXPECT_EQ(first.gift.id, 137U);
  EXPECT_EQ(first.count, 5U);
  EXPECT_EQ(demo_draw(2, gifts).gift.id, 100U + 74 % 40);
  EXPECT_EQ(demo_draw(3, gifts).count, 1U);
  EXPECT_EQ(demo_draw(8, gifts).count, 10U);
  EXPECT_EQ(demo_draw(9, gifts).viewer.nick, "Viewer 1");
  EXPECT_EQ(demo_draw(1, {}).gift, fallback_demo_gift());
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(demo_draw(huge, gifts).gift.id, 100U + (37 * (huge % 40)) % 40) << "the index stays in the list";
}

TEST_F(PreviewDemos, NineChatPressesShowNineViewersAndTheTenthRepeats) {
  const std::string id = add_overlay(OverlayKind::chat);
  const PreviewState preview = press(id, 10);
  ASSERT_EQ(preview.chat.lines.size(), 10U);
  std::set<std::string> viewers;
  for (std::size_t i = 0; i < 9; ++i) viewers.insert(preview.chat.lines[i]->user.id);
  EXPECT_EQ(viewers.size(), 9U);
  EXPECT_EQ(preview.chat.lines[9]->user.id, preview.chat.lines[0]->user.id);
  EXPECT_EQ(preview.chat.lines[0]->text, "Salut tout le monde !");
  EXPECT_TRUE(preview.chat.lines[2]->moderator);
  EXPECT_TRUE(preview.chat.lines[4]->subscriber);
}

TEST_F(PreviewDemos, ViewerCountsFollowTheirRotationAndKeepThePeak) {
  const std::string id = add_overlay(OverlayKind::viewers);
  std::vector<std::uint64_t> seen;
  PreviewState preview;
  for (int i = 0; i < 5; ++i) {
    preview = press(id);
    seen.push_back(*preview.viewers);
  }
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{340, 280, 510, 460, 120}));
  EXPECT_EQ(preview.peak_viewers, 510U);
}

TEST_F(PreviewDemos, AlertsRotateOverTheEnabledTypesUnlessAFocusIsSet) {
  const std::string id = add_overlay(OverlayKind::alerts, [](overlay_store::OverlaySettings& settings) {
    auto& alerts = *settings.get_if<overlay_store::AlertsSettings>();
    alerts.gift.enabled = alerts.subscribe.enabled = alerts.share.enabled = false;
  });
  PreviewState preview = press(id, 3);
  ASSERT_TRUE(preview.alerts.current);
  EXPECT_EQ(preview.alerts.current->item.type, AlertType::follow);
  for (const auto& waiting : preview.alerts.waiting) EXPECT_EQ(waiting.item.type, AlertType::follow);

  state->live.with([&](LiveData& live) { live.preview_tests[id] = {static_cast<std::uint8_t>(AlertType::share), 1}; });
  preview = press(id, 2);
  ASSERT_TRUE(preview.alerts.current);
  EXPECT_EQ(preview.alerts.current->item.type, AlertType::share) << "the focus shows even a disabled type";
  EXPECT_TRUE(preview.alerts.waiting.empty()) << "each focused press clears the queue";
}

TEST_F(PreviewDemos, EventsRaiseTheGiftCountToTheThreshold) {
  const std::string id = add_overlay(OverlayKind::events, [](overlay_store::OverlaySettings& settings) {
    auto& events = *settings.get_if<overlay_store::EventsSettings>();
    events.follows = events.shares = events.subscribes = events.results = false;
    events.min_diamonds = 23;
  });
  const PreviewState preview = press(id);  // the fallback gift is worth 1 diamond, 5 sent
  ASSERT_EQ(preview.recent.entries.size(), 1U);
  const auto* gift = std::get_if<RecentGift>(&preview.recent.entries.back().what);
  ASSERT_NE(gift, nullptr);
  EXPECT_EQ(gift->count, 23U);
  EXPECT_EQ(gift->total, 23U);
}

TEST_F(PreviewDemos, TheWinCounterFallsOnEveryThirdPress) {
  const std::string id = add_overlay(OverlayKind::win);
  std::vector<std::int64_t> values;
  for (int i = 0; i < 6; ++i) values.push_back(press(id).win.value);
  EXPECT_EQ(values, (std::vector<std::int64_t>{10, 20, 15, 25, 35, 30}));
  EXPECT_EQ(preview_of(id)->win.gifts, 6U);
}

TEST_F(PreviewDemos, AWordBoardStartsFromItsDemoBoardThenTakesFourHits) {
  const std::string id = add_overlay(OverlayKind::word_board);
  const PreviewState preview = press(id);
  ASSERT_TRUE(preview.word_board);
  EXPECT_EQ(preview.word_board->entries.size(), 10U);
  EXPECT_EQ(preview.word_board->seq, 14U) << "ten demo viewers, then four hits";
}

TEST_F(PreviewDemos, AStoppedGoalStartsAgainOnceReached) {
  const std::string id = add_overlay(OverlayKind::goal_bar, [](overlay_store::OverlaySettings& settings) {
    settings.get_if<overlay_store::GoalSettings>()->target = 100;
  });
  std::vector<std::uint64_t> current;
  for (int i = 0; i < 6; ++i) current.push_back(press(id).goal->current);
  EXPECT_EQ(current, (std::vector<std::uint64_t>{20, 40, 60, 80, 100, 20}));
}

TEST_F(PreviewDemos, HeartsAndCannonKeepTheirLatestThirty) {
  const std::string hearts = add_overlay(OverlayKind::hearts);
  const std::string cannon = add_overlay(OverlayKind::cannon);
  const PreviewState burst = press(hearts, 31);
  EXPECT_EQ(burst.hearts.items.size(), kMaxHeartsBursts);
  EXPECT_EQ(burst.hearts.items.back().seq, 31U);
  EXPECT_EQ(burst.hearts.items.front().count, 60U) << "press 2 sent the second batch";
  EXPECT_EQ(press(cannon, 31).cannon.items.size(), kMaxCannonShots);
}

TEST_F(PreviewDemos, DrawPressesQueueSpinsForTheNextDemoViewersAndAFailedDrawChangesNothing) {
  const std::string wheel = add_overlay(OverlayKind::wheel);
  const PreviewState first = press(wheel, 3);
  ASSERT_TRUE(first.shows.current);
  ASSERT_TRUE(std::holds_alternative<WheelSpin>(first.shows.current->item.item));
  EXPECT_EQ(first.shows.current->item.viewer, (LaunchViewer{"Viewer 1", std::nullopt, "apercu-1"}));
  ASSERT_EQ(first.shows.waiting.size(), 2U);
  EXPECT_EQ(first.shows.waiting.front().item.viewer.nick, "Viewer 1") << "none was waiting yet";
  EXPECT_EQ(first.shows.waiting.back().item.viewer.nick, "Viewer 2") << "one play was already waiting";

  state->random_source.with([](std::unique_ptr<RandomSource>& source) {
    source = std::make_unique<ScriptedRandom>(std::deque<std::uint64_t>{});
  });
  const auto refused = run_preview(*state, wheel, PreviewPress{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Tirage impossible : réessayez.");
  EXPECT_EQ(preview_of(wheel)->simulations, 3U) << "nothing changes";

  const std::string silent_slots = add_overlay(OverlayKind::slots);
  state->random_source.with([](std::unique_ptr<RandomSource>& source) {
    source = std::make_unique<ScriptedRandom>(std::deque<std::uint64_t>(12, 7));
  });
  ASSERT_TRUE(run_preview(*state, silent_slots, PreviewPress{.silent = true}));
  const auto slots = preview_of(silent_slots);
  ASSERT_TRUE(slots->shows.current);
  EXPECT_TRUE(std::holds_alternative<SlotsPlay>(slots->shows.current->item.item));
  EXPECT_TRUE(slots->shows.current->item.silent);
}

TEST_F(PreviewDemos, AMediaPressNeedsAMediaOfTheLibrary) {
  const std::string none = add_overlay(OverlayKind::media);
  EXPECT_EQ(run_preview(*state, none, PreviewPress{}).error(), "Choisissez d'abord un média pour cet overlay.");
  EXPECT_FALSE(preview_of(none)) << "nothing changes";
  // The settings being edited name a media the library does not hold.
  const std::string gone = add_overlay(OverlayKind::media);
  state->live.with([&](LiveData& live) {
    overlay_store::OverlaySettings edited = stores->instances->find(gone)->settings;
    edited.get_if<overlay_store::MediaSettings>()->media = "absent.mp4";
    live.preview_settings.insert_or_assign(gone, std::move(edited));
  });
  EXPECT_EQ(run_preview(*state, gone, PreviewPress{}).error(), "Média introuvable : choisissez-en un autre.");
}

TEST_F(PreviewDemos, APressShownOnThePagesKeepsThemUntilTheQueuedSpinsAreOver) {
  const std::string wheel = add_overlay(OverlayKind::wheel);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run_preview(*state, wheel, PreviewPress{.show_now = true}).value());
  const PreviewState preview = *preview_of(wheel);
  const std::uint64_t end = queue_end_ms(preview.shows, clock->now_ms());
  EXPECT_GT(end, clock->now_ms() + kPagePreviewMs) << "three spins outlast the fifteen seconds";
  EXPECT_EQ(state->live.with([&](const LiveData& live) { return live.page_tests.at(wheel); }), end);
}

}  // namespace
}  // namespace trovalen::overlay_live
