#include "overlay_live/launch.h"

#include "overlay_live/random_fake_for_test.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace trovalen::overlay_live {
namespace {

using overlay_store::OverlayKind;

OverlayInstance la_overlay(OverlayKind kind, std::string id = "c") {
  OverlayInstance overlay;
  overlay.id = std::move(id);
  overlay.name = "Ma roue";
  overlay.settings = overlay_store::default_overlay_settings(kind);
  return overlay;
}

LaunchRequest la_request(std::vector<std::string> chain = {}) { return {"c", {"Le streamer"}, std::move(chain), true}; }

TEST(CheckLaunchChain, LoopFirstThenDepth) {
  struct Case {
    std::vector<std::string> chain;
    std::optional<LaunchRefusal> expected;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"A"}, std::nullopt},
      {{"A", "B"}, LaunchRefusal::too_deep},
      {{"A", "C"}, LaunchRefusal::loop},
      {{"C"}, LaunchRefusal::loop},
  };
  for (const auto& c : cases) EXPECT_EQ(check_launch_chain("C", c.chain), c.expected) << c.chain.size();
  EXPECT_EQ(launch_refusal_text(LaunchRefusal::loop),
            "Lancement ignoré : cet overlay se relancerait lui-même (boucle).");
  EXPECT_EQ(launch_refusal_text(LaunchRefusal::too_deep), "Lancement ignoré : profondeur maximale 2 atteinte.");
  EXPECT_EQ(chain_refusal_log("Roue", LaunchRefusal::too_deep),
            "overlay « Roue » : Lancement ignoré : profondeur maximale 2 atteinte.");
}

TEST(IsLaunchableKind, OnlyCardsMediaWheelsAndSlots) {
  EXPECT_TRUE(is_launchable_kind(OverlayKind::loup_louve));
  EXPECT_TRUE(is_launchable_kind(OverlayKind::tap_card));
  EXPECT_FALSE(is_launchable_kind(OverlayKind::leaderboard));
  EXPECT_FALSE(is_launchable_kind(OverlayKind::chat));
  EXPECT_EQ(launch_refusal_text(LaunchRefusal::not_launchable), "Cet overlay ne se lance pas.");
}

TEST(DrawWheel, WeightsAndJitter) {
  std::vector<overlay_store::WheelSegment> segments(3);
  segments[0].weight = 0;
  segments[1].weight = 0;
  segments[2].weight = 2;
  struct Case {
    std::uint64_t value;
    std::size_t index;
  };
  // Total 4: the third case takes half of the values, the others a quarter each.
  for (const auto& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}}) {
    ScriptedRandom source({c.value, 0});
    EXPECT_EQ(draw_wheel(source, segments)->index, c.index) << c.value;
  }
  ScriptedRandom lowest({0, 0});
  EXPECT_DOUBLE_EQ(draw_wheel(lowest, segments)->jitter, 0.15);
  ScriptedRandom highest({0, std::numeric_limits<std::uint64_t>::max()});
  const double top = draw_wheel(highest, segments)->jitter;
  EXPECT_LT(top, 0.85);
  EXPECT_GT(top, 0.8499);
  ScriptedRandom no_case({7});
  EXPECT_EQ(draw_wheel(no_case, {})->index, 0U);  // no case: only the jitter is drawn
}

TEST(WheelShow, TurnsHaveAFloorButTheSpinTimeDoesNot) {
  struct Case {
    std::uint32_t spin_s;
    std::uint32_t turns;
    std::uint64_t spin_ms, duration_ms;
  };
  for (const auto& c : {Case{2, 3, 2000, 7000}, Case{6, 6, 6000, 11'000}}) {
    overlay_store::WheelSettings settings;
    settings.spin_s = c.spin_s;
    settings.result_s = 5;
    const auto show = wheel_show(settings, {1, 0.5}, la_request(), "Roue");
    const auto& spin = std::get<WheelSpin>(show.play.item);
    EXPECT_EQ(spin.turns, c.turns) << c.spin_s;
    EXPECT_EQ(spin.spin_ms, c.spin_ms) << c.spin_s;
    EXPECT_EQ(show.duration_ms, c.duration_ms) << c.spin_s;
  }
}

TEST(SlotsShow, OutcomeChoosesTextLinkAndSound) {
  overlay_store::SlotsSettings settings;
  settings.pair_link = RuleLink{"p", "s"};
  settings.pair_sound = RuleSound{"s-pair.mp3"};
  const auto show = slots_show(settings, {{0, 0, 1}, SlotsResult::pair, false}, la_request());
  const auto& play = std::get<SlotsPlay>(show.play.item);
  EXPECT_EQ(play.text, overlay_store::kPairText);
  EXPECT_EQ(play.link, settings.pair_link);
  EXPECT_EQ(play.sound, settings.pair_sound);
  EXPECT_EQ(show.duration_ms, 9000U);
}

TEST(MediaShow, VideoLengthCappedWhenPlayedToTheEnd) {
  overlay_store::MediaSettings settings;
  settings.duration_s = 8;
  struct Case {
    bool until_end, video;
    std::optional<std::uint64_t> length;
    std::uint64_t duration;
  };
  const Case cases[] = {{true, true, 400'000, 300'000},
                        {false, true, 400'000, 8000},
                        {true, true, 0, 8000},
                        {true, false, 20'000, 8000},
                        {true, true, 12'000, 12'000}};
  for (const auto& c : cases) {
    settings.until_end = c.until_end;
    EXPECT_EQ(media_show(settings, "m-1.mp4", c.video, c.length, la_request()).duration_ms, c.duration);
  }
}

TEST(PrepareDrawShow, AFailedSourceRefusesTheDraw) {
  ScriptedRandom broken({});
  const auto failed = prepare_draw_show(la_overlay(OverlayKind::slots), la_request(), broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().refusal, LaunchRefusal::draw_failed);
  EXPECT_EQ(failed.error().cause, "source fermée");
  EXPECT_EQ(launch_refusal_text(failed.error().refusal), "Tirage impossible : réessayez.");
  ScriptedRandom source({0, 0, 0});
  const auto wheel = prepare_draw_show(la_overlay(OverlayKind::loup_louve), la_request(), source);
  ASSERT_TRUE(wheel);
  EXPECT_TRUE(std::holds_alternative<WheelSpin>(wheel->play.item));
}

TEST(QueueShowLaunch, StartedQueuedAndTheTwentyFirstRefused) {
  const auto overlay = la_overlay(OverlayKind::slots);
  ShowQueue queue;
  LaunchMarks marks;
  LastResults last;
  overlay_store::SlotsSettings settings;
  settings.spin_sound = RuleSound{"s-spin.mp3"};
  const auto make = [&] { return slots_show(settings, {{0, 1, 2}, SlotsResult::lost, false}, la_request()); };
  auto first = queue_show_launch(queue, marks, overlay, last, make(), 1000);
  ASSERT_TRUE(first.result);
  EXPECT_EQ(first.result->kind, LaunchOutcome::Kind::started);
  EXPECT_EQ(first.effects.sounds, std::vector<RuleSound>{{"s-spin.mp3"}});  // its start sound at once
  for (std::uint64_t i = 1; i <= kMaxWaitingShows; ++i) {
    const auto next = queue_show_launch(queue, marks, overlay, last, make(), 1000);
    ASSERT_TRUE(next.result);
    EXPECT_EQ(*next.result, (LaunchOutcome{LaunchOutcome::Kind::queued, i}));
  }
  const auto refused = queue_show_launch(queue, marks, overlay, last, make(), 1000);
  EXPECT_EQ(refused.result, std::unexpected(LaunchRefusal::shows_full));
  EXPECT_EQ(launch_refusal_text(LaunchRefusal::shows_full), "File d'attente pleine (20) : lancement refusé.");
  EXPECT_EQ(full_queue_warning("Roue"), "Overlay « Roue » : file d'attente pleine (20), lancement refusé.");
  EXPECT_EQ(queue.dropped, 0U);
}

class LaFakeBoards final : public CardBoards {
 public:
  std::map<Board, std::vector<Viewer>> rows;
  std::optional<Viewer> top(Board board) override {
    const auto& list = rows[board];
    return list.empty() ? std::nullopt : std::optional(list.front());
  }
  std::vector<Viewer> search(Board board, std::string_view, std::size_t) override { return rows[board]; }
};

TEST(CardLaunchViewer, BoardsLookedUpByKind) {
  LaFakeBoards boards;
  const Viewer tapper{"t1", "Ana", "tap.png"};
  boards.rows[CardBoards::Board::taps] = {Viewer{"t0", "ana", std::nullopt}, tapper};
  struct Case {
    const char* name;
    OverlayKind kind;
    LaunchRequest request;
    Viewer expected;
  };
  const Case cases[] = {
      {"the request's id wins",
       OverlayKind::tap_card,
       {"c", {"Bob", std::nullopt, "b1"}, {}, false},
       {"b1", "Bob", {}}},
      {"manual with an empty points board falls to taps",
       OverlayKind::id_card,
       {"c", {"Le streamer"}, {}, true},
       {"t0", "ana", {}}},
      {"exact nick, the request's avatar replaces the row's",
       OverlayKind::id_card,
       {"c", {"Ana", "new.png"}, {}, false},
       {"t1", "Ana", "new.png"}},
      {"nobody found", OverlayKind::tap_card, {"c", {"Zoé"}, {}, false}, {"", "Zoé", {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(card_launch_viewer(c.kind, c.request, boards), c.expected) << c.name;
  LaFakeBoards empty;
  EXPECT_EQ(card_launch_viewer(OverlayKind::tap_card, {"c", {"Le streamer"}, {}, true}, empty),
            (Viewer{"", "Le streamer", {}}));
}

}  // namespace
}  // namespace trovalen::overlay_live
