#include "overlay_live/overlay_launch.h"

#include "overlay_live/random_fake_for_test.h"
#include "overlay_live/sound_player_fake_for_test.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

using overlay_store::OverlayKind;

LaunchRequest ol_request(std::string overlay_id) {
  return LaunchRequest{std::move(overlay_id), LaunchViewer{"Le streamer"}, {}, true};
}

// The name a launch by hand shows: the saved @ without its marks, at most 64 characters, or « Le
// streamer ». A name longer than a string's inner buffer is read from the saved one itself (under
// AddressSanitizer, reading a copy that went away is a fault).
TEST(StreamerLaunchName, IsTheSavedNameCleaned) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "Le streamer"},
      {"   ", "Le streamer"},
      {"@@", "Le streamer"},
      {" @lea_live ", "lea_live"},
      {"@une_streameuse_au_nom_long", "une_streameuse_au_nom_long"},
      {std::string(1 << 20, 'x'), std::string(64, 'x')},
  };
  for (const auto& [saved, shown] : cases) EXPECT_EQ(streamer_launch_name(saved), shown) << saved.value_or("(none)");
}

TEST(LaunchOverlay, ACardSoundsOnceWhenItComesOnScreen) {
  TsFixture f(kDefaultMaxPendingSounds,
              {tick_overlay_with<overlay_store::TapCardSettings>("card", OverlayKind::tap_card, [](auto& s) {
                s.duration_s = 4;
                s.global_cooldown_s = 0;
                s.sound = ts_sound('1');
              })});
  EXPECT_EQ(launch_overlay(*f.state, ol_request("card")), LaunchOutcome{});
  EXPECT_EQ(f.output->played().size(), 1U) << "the first card starts and sounds";
  EXPECT_EQ(launch_overlay(*f.state, ol_request("card")), (LaunchOutcome{LaunchOutcome::Kind::queued, 1}));
  EXPECT_EQ(launch_overlay(*f.state, ol_request("card")), (LaunchOutcome{LaunchOutcome::Kind::queued, 2}));
  EXPECT_EQ(f.output->played().size(), 1U) << "a waiting card is silent";

  // The first card ends at 4 s; a launch after the 500 ms gap brings the next one on screen, which
  // sounds then, not again at the next tick.
  f.clock->advance(4'000);
  (void)f.tick();
  f.clock->advance(500);
  EXPECT_EQ(launch_overlay(*f.state, ol_request("card")), (LaunchOutcome{LaunchOutcome::Kind::queued, 2}));
  EXPECT_EQ(f.output->played().size(), 2U);
  (void)f.tick();
  EXPECT_EQ(f.output->played().size(), 2U);
}

TEST(LaunchOverlay, AWheelStopsOnItsDrawAndWaitsItsTurn) {
  TickFixture f({tick_overlay_with<overlay_store::WheelSettings>("wheel", OverlayKind::wheel, [](auto& s) {
    s.segments.resize(3);
    s.segments[0].weight = 0;
    s.segments[1].weight = 0;
    s.segments[2].weight = 2;
    s.spin_s = 6;
    s.result_s = 2;
  })});
  // Weights 1, 1, 2: a draw of 2 of 4 lands on the third case; the jitter's value is 0.
  f.state->random_source.replace(std::make_unique<ScriptedRandom>(std::deque<std::uint64_t>{2, 0, 1, 0}));
  const auto before = f.signal();
  EXPECT_EQ(launch_overlay(*f.state, ol_request("wheel")), LaunchOutcome{});
  EXPECT_GT(f.signal(), before);
  EXPECT_EQ(launch_overlay(*f.state, ol_request("wheel")), (LaunchOutcome{LaunchOutcome::Kind::queued, 1}));
  const auto queue = f.state->live.with([](const LiveData& live) { return live.shows.at("wheel"); });
  ASSERT_TRUE(queue.current);
  const auto& spin = std::get<WheelSpin>(queue.current->item.item);
  EXPECT_EQ(spin.index, 2U);
  EXPECT_DOUBLE_EQ(spin.jitter, 0.15);
  EXPECT_EQ(spin.turns, 6U);
  EXPECT_EQ(queue.current->until_ms - queue.current->from_ms, 8'000U);
  EXPECT_EQ(std::get<WheelSpin>(queue.waiting.at(0).item.item).index, 1U) << "a weight of 0 counts as 1";
}

}  // namespace
}  // namespace trovalen::overlay_live
