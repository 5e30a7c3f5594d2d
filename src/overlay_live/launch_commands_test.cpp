#include "overlay_live/launch_commands.h"

#include "fakes/log_capture.h"
#include "overlay_live/commands_fixture_for_test.h"
#include "overlay_live/random_fake_for_test.h"
#include "overlay_live/state_copies.h"
#include "overlay_store/jar_state.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_live {
namespace {

using overlay_store::JarState;
using overlay_store::OverlayKind;

class JarCommands : public LiveCommandsTest {
 protected:
  commands::CommandResult empty(std::string_view id, bool preview = false) {
    boost::json::object args{{"id", id}};
    if (preview) args["apercu"] = true;
    return run("overlays_jar_empty", std::move(args));
  }
};

TEST_F(JarCommands, EmptyingKeepsTheSerialsAndMovesTheEmptyingCountOn) {
  const std::string jar = add_overlay(OverlayKind::jar);
  const JarState full{
      .coins = {{4, 9}, {5, 9}}, .next = 5, .total_diamonds = 30, .total_gifts = 2, .fills = 1, .empty_seq = 3};
  stores->state.jars->change([&](overlay_store::JarStates& jars) { jars.insert_or_assign(jar, full); });
  ASSERT_TRUE(overlay_store::save_jars_file(*stores->state.jars));

  ASSERT_TRUE(empty(jar, true));
  EXPECT_EQ(copy_jar_state(*state, jar), full) << "the preview's jar only";
  EXPECT_EQ(preview_of(jar).value().jar, (JarState{.empty_seq = 1}));
  EXPECT_FALSE(stores->state.jars->changed());

  ASSERT_TRUE(empty(jar));
  EXPECT_EQ(copy_jar_state(*state, jar), (JarState{.next = 5, .empty_seq = 4}));
  EXPECT_TRUE(stores->state.jars->changed());

  const std::string never_filled = add_overlay(OverlayKind::jar);
  ASSERT_TRUE(empty(never_filled));
  EXPECT_EQ(copy_jar_state(*state, never_filled), JarState{.empty_seq = 1});
}

TEST_F(JarCommands, OnlyAJarIsEmptied) {
  const std::string timer = add_overlay(OverlayKind::timer);
  for (const auto& [id, text] : {std::pair{std::string("absent"), "Overlay introuvable."},
                                 std::pair{timer, "Cet overlay n'est pas un bocal."}}) {
    auto answer = empty(id);
    ASSERT_FALSE(answer) << id;
    EXPECT_EQ(answer.error(), text);
  }
}

class LaunchCommands : public LiveCommandsTest {
 protected:
  commands::CommandResult launch(std::string_view id) { return run("overlays_launch", {{"id", id}}); }

  void set_account(std::optional<std::string> name) {
    ASSERT_TRUE(settings->update([&](AppSettings& s) { s.tiktok_username = name; }));
  }

  // The card overlay's queue as the launches left it.
  CardRequests cards_of(const std::string& id) const {
    return state->live.with([&](const LiveData& live) { return live.cards.at(id); });
  }
  std::optional<ShowQueue> shows_of(const std::string& id) const {
    return state->live.with([&](const LiveData& live) -> std::optional<ShowQueue> {
      const auto found = live.shows.find(id);
      if (found == live.shows.end()) return std::nullopt;
      return found->second;
    });
  }
};

TEST_F(LaunchCommands, ALaunchByHandShowsTheTopOfAnEmptyBoardUnderTheAccountName) {
  struct Case {
    std::optional<std::string> account;
    std::string nick;
  };
  const Case cases[] = {
      {"@@x ", "x"}, {" Léa\x07", "Léa"}, {"@", "Le streamer"}, {"   ", "Le streamer"}, {std::nullopt, "Le streamer"},
  };
  for (const auto& c : cases) {
    set_account(c.account);
    const std::string card = add_overlay(OverlayKind::tap_card);
    const auto before = state->changed.version();
    ASSERT_TRUE(launch(card)) << c.account.value_or("(none)");
    const auto shown = cards_of(card).cards.current;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->item.viewer, (Viewer{"", c.nick, std::nullopt})) << c.account.value_or("(none)");
    EXPECT_NE(state->changed.version(), before) << "the pages are woken";
  }
}

TEST_F(LaunchCommands, WhatDoesNotLaunchAnswersItsText) {
  const std::string chat = add_overlay(OverlayKind::chat);
  const std::string no_media = add_overlay(OverlayKind::media);
  const std::string gone_media = add_overlay(OverlayKind::media, [](overlay_store::OverlaySettings& settings) {
    settings.get_if<overlay_store::MediaSettings>()->media = "m-0123456789abcdef.mp4";
  });
  const std::string wheel = add_overlay(OverlayKind::wheel);
  state->random_source.replace(std::make_unique<ScriptedRandom>(std::deque<std::uint64_t>{}));
  trovalen::testing::LogCapture logs;
  for (const auto& [id, text] :
       {std::pair{std::string("absent"), "Overlay introuvable."}, std::pair{chat, "Cet overlay ne se lance pas."},
        std::pair{no_media, "Choisissez d'abord un média pour cet overlay."},
        std::pair{gone_media, "Média introuvable : choisissez-en un autre."},
        std::pair{wheel, "Tirage impossible : réessayez."}}) {
    auto answer = launch(id);
    ASSERT_FALSE(answer) << id;
    EXPECT_EQ(answer.error(), text);
    EXPECT_FALSE(shows_of(id)) << "nothing queued for " << id;
  }
  EXPECT_EQ(logs.find(spdlog::level::warn, "tirage impossible : source fermée").size(), 1U);
}

TEST_F(LaunchCommands, ACardOverlayIsMadeWithItsSettingsGapsAndTenWaitAtMost) {
  struct Case {
    OverlayKind kind;
    std::uint32_t global_cooldown_s;
    std::uint32_t viewer_cooldown_s;
    std::uint64_t gap_ms;
  };
  const Case cases[] = {{OverlayKind::tap_card, 0, 0, 500}, {OverlayKind::id_card, 2, 5, 2000}};
  for (const auto& c : cases) {
    const std::string card = add_overlay(c.kind, [&](overlay_store::OverlaySettings& settings) {
      const auto edit = [&](auto& s) {
        s.global_cooldown_s = c.global_cooldown_s;
        s.viewer_cooldown_s = c.viewer_cooldown_s;
        s.duration_s = 4;
      };
      if (auto* tap = settings.get_if<overlay_store::TapCardSettings>()) edit(*tap);
      if (auto* id = settings.get_if<overlay_store::IdCardSettings>()) edit(*id);
    });
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(launch(card)) << "launch " << i;
    const auto queue = cards_of(card);
    EXPECT_EQ(queue.cards.gap_ms, c.gap_ms);
    EXPECT_EQ(queue.viewer_cooldowns.window_ms, std::uint64_t{c.viewer_cooldown_s} * 1000);
    ASSERT_TRUE(queue.cards.current);
    EXPECT_EQ(queue.cards.current->until_ms - queue.cards.current->from_ms, 4000U);
    EXPECT_EQ(queue.cards.waiting.size(), 10U);

    auto refused = launch(card);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "File d'attente pleine (10) : lancement refusé.");
    EXPECT_EQ(cards_of(card).cards.dropped, 0U) << "a refused card drops no waiting one";
  }
}

TEST_F(LaunchCommands, AVideoPlayedToItsEndIsCappedAtFiveMinutes) {
  media->add("m-0123456789abcdef.mp4", audio::MediaEntry{"Clip", 1000, 400'000});
  for (const auto& [until_end, duration_ms] : {std::pair{true, 300'000U}, std::pair{false, 8'000U}}) {
    const std::string clip = add_overlay(OverlayKind::media, [&](overlay_store::OverlaySettings& settings) {
      auto* media_settings = settings.get_if<overlay_store::MediaSettings>();
      media_settings->media = "m-0123456789abcdef.mp4";
      media_settings->duration_s = 8;
      media_settings->until_end = until_end;
    });
    ASSERT_TRUE(launch(clip));
    const auto shown = shows_of(clip).value().current;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->until_ms - shown->from_ms, duration_ms) << until_end;
    EXPECT_EQ(shown->item.item, (decltype(shown->item.item){MediaPlay{"m-0123456789abcdef.mp4", true}}));
    EXPECT_TRUE(shown->item.manual);
  }
}

TEST_F(LaunchCommands, AFullShowQueueIsRefusedAndWarnedOnceAMinute) {
  const std::string slots = add_overlay(OverlayKind::slots);
  const std::string name = stores->instances->find(slots)->name;
  std::vector<std::string> notices;
  state->notice_hook.set([&](const std::string& text) { notices.push_back(text); });
  trovalen::testing::LogCapture logs;
  // Launches until one is refused; how many went through.
  const auto fill = [&] {
    int launched = 0;
    for (;; ++launched) {
      auto answer = launch(slots);
      if (answer) continue;
      EXPECT_EQ(answer.error(), "File d'attente pleine (20) : lancement refusé.");
      EXPECT_EQ(shows_of(slots).value().waiting.size(), 20U);
      return launched;
    }
  };
  EXPECT_EQ(fill(), 21) << "one shown, twenty waiting";
  // A slots show lasts at most 40 s: later fills find room again before they are refused.
  for (const auto& [after_ms, warned] : {std::pair{0U, 1U}, std::pair{59'000U, 1U}, std::pair{2'000U, 2U}}) {
    clock->advance(after_ms);
    (void)fill();
    EXPECT_EQ(notices.size(), warned) << after_ms;
  }
  EXPECT_EQ(notices.front(), "Overlay « " + name + " » : file d'attente pleine (20), lancement refusé.");
  EXPECT_EQ(logs.find(spdlog::level::warn, "file d'attente pleine (20)").size(), 2U);
}

TEST_F(LaunchCommands, AValorantDayCountsAgainFromTheWholeSecondOfTheReset) {
  const std::string valorant = add_overlay(OverlayKind::valorant);
  const std::string timer = add_overlay(OverlayKind::timer);
  for (const auto& [id, text] : {std::pair{std::string("absent"), "Overlay introuvable."},
                                 std::pair{timer, "Cet overlay n'est pas un overlay Valorant."}}) {
    auto answer = run("overlays_valorant_reset", {{"id", id}});
    ASSERT_FALSE(answer) << id;
    EXPECT_EQ(answer.error(), text);
  }
  clock->set(1'700'049'600'999);  // 12:00:00.999
  const auto before = state->changed.version();
  ASSERT_TRUE(run("overlays_valorant_reset", {{"id", valorant}}));
  EXPECT_NE(state->changed.version(), before);
  EXPECT_EQ(state->live.with([&](const LiveData& live) { return live.valorant_resets.at(valorant); }), 1'700'049'600U);
}

}  // namespace
}  // namespace trovalen::overlay_live
