#include "overlay_live/trigger_sounds.h"

#include "audio/decode.h"
#include "audio/player.h"
#include "audio/sound_library.h"
#include "base/files.h"
#include "fakes/log_capture.h"
#include "overlay_live/effects_runner.h"
#include "overlay_live/overlays_state_fake_for_test.h"
#include "overlay_live/sound_player_fake_for_test.h"
#include "overlay_live/tick.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace trovalen::overlay_live {
namespace {

TEST(PlayedLength, DurationEndAndStart) {
  struct Case {
    const char* name;
    std::uint64_t start_ms;
    std::optional<std::uint64_t> end_ms;
    std::optional<std::uint64_t> duration_ms;
    std::optional<std::optional<std::uint64_t>> expected;
  };
  using Length = std::optional<std::uint64_t>;
  const Case cases[] = {
      {"starts after the end of the file", 5000, std::nullopt, 4000, std::nullopt},
      {"starts at its own end", 2000, 2000, std::nullopt, std::nullopt},
      {"a 15-minute file plays 10 minutes", 0, std::nullopt, 900'000, Length(600'000)},
      {"the end cuts the file", 1000, 3000, 4000, Length(2000)},
      {"the file ends before the end asked", 0, 9000, 4000, Length(4000)},
      {"an end without a known duration", 500, 3000, std::nullopt, Length(2500)},
      {"nothing known: the length is unknown", 0, std::nullopt, std::nullopt, Length()},
  };
  for (const auto& c : cases) {
    RuleSound sound{"s.wav", c.start_ms, c.end_ms, 80};
    EXPECT_EQ(played_length_ms(sound, c.duration_ms), c.expected) << c.name;
  }
}

TEST(TriggerSounds, RuleSoundsPlayOneAfterTheOther) {
  TsFixture f;
  ASSERT_TRUE(f.audio->queue_rule_sound(ts_sound('1')));
  ASSERT_TRUE(f.audio->queue_rule_sound(ts_sound('2')));
  ASSERT_TRUE(f.audio->queue_rule_sound(ts_sound('3')));
  EXPECT_EQ(f.output->files(), std::vector{ts_name('1')});
  EXPECT_EQ(f.player->counts().pending, 2U);

  const auto before = f.signal();
  f.audio->on_playback_finished(audio::kEffects, f.id_of(0));
  EXPECT_EQ(f.output->files(), (std::vector{ts_name('1'), ts_name('2')})) << "the second starts at the first's end";
  EXPECT_GT(f.signal(), before);

  const auto again = f.signal();
  f.player->on_audio_event(9999);
  EXPECT_EQ(f.signal(), again) << "an end of an unknown sound changes nothing";
  EXPECT_EQ(f.output->played().size(), 2U);

  // A sound whose time is over without an end report: the tick forgets it and the next one starts.
  f.clock->advance(kUnknownSoundLengthMs);
  (void)f.tick();
  EXPECT_EQ(f.output->files(), (std::vector{ts_name('1'), ts_name('2'), ts_name('3')}));
  for (const auto& played : f.output->played()) EXPECT_EQ(played.channel, audio::kEffects);
}

TEST(TriggerSounds, PendingSoundsHaveNoBoundIsMendedByDroppingTheOldest) {
  trovalen::testing::LogCapture logs;
  TsFixture f(2);
  for (char digit : std::string("1234")) ASSERT_TRUE(f.audio->queue_rule_sound(ts_sound(digit)));
  // '1' plays; '2' and '3' waited, then '4' came and pushed '2' out.
  EXPECT_EQ(f.player->counts().pending, 2U);
  EXPECT_EQ(logs.find(spdlog::level::info, "trop de sons de règle en attente : " + ts_name('2') + " abandonné").size(),
            1U);
  f.player->on_audio_event(f.id_of(0));
  f.player->on_audio_event(f.id_of(1));
  EXPECT_EQ(f.output->files(), (std::vector{ts_name('1'), ts_name('3'), ts_name('4')}));
}

TEST(TriggerSounds, RefusedSounds) {
  struct Case {
    const char* name;
    RuleSound sound;
    bool muted;
  };
  const Case cases[] = {
      {"muted", ts_sound('1'), true},
      {"not a library name", RuleSound{"sound.wav", 0, std::nullopt, 80}, false},
      {"missing from the library", ts_sound('f'), false},
      {"an end before its start", RuleSound{ts_name('1'), 3000, 2000, 80}, false},
  };
  for (const auto& c : cases) {
    TsFixture f;
    f.audio->set_sounds_muted(c.muted);
    EXPECT_FALSE(f.audio->queue_rule_sound(c.sound)) << c.name;
    f.player->play_trigger_sound(c.sound);
    EXPECT_TRUE(f.output->played().empty()) << c.name;
    EXPECT_EQ(f.player->counts().playing, 0U) << c.name;
  }
}

TEST(TriggerSounds, OverlaySoundsPlayAtOnceAndANinthPushesTheQueuesSoundOut) {
  TsFixture f;
  ASSERT_TRUE(f.audio->queue_rule_sound(ts_sound('1')));
  ASSERT_TRUE(f.audio->queue_rule_sound(ts_sound('2')));
  for (int i = 0; i < 7; ++i) f.player->play_trigger_sound(ts_sound('9'));
  EXPECT_EQ(f.output->played().size(), 8U) << "eight heard: the queue's sound and seven overlay sounds";
  EXPECT_EQ(f.player->counts().pending, 1U);
  f.player->play_trigger_sound(ts_sound('a'));
  const auto files = f.output->files();
  ASSERT_EQ(files.size(), 10U);
  EXPECT_EQ(files[8], ts_name('a'));
  EXPECT_EQ(files[9], ts_name('2')) << "the queue's sound was pushed out: the next starts";
  EXPECT_EQ(f.player->counts().playing, 8U);
  const auto played = f.output->played();
  EXPECT_EQ(played[8].volume, 80U);
}

TEST(TriggerSounds, MutingForgetsWaitingAndHeardSounds) {
  TsFixture f;
  ASSERT_TRUE(f.audio->queue_rule_sound(ts_sound('1')));
  ASSERT_TRUE(f.audio->queue_rule_sound(ts_sound('2')));
  f.audio->set_sounds_muted(true);
  const auto counts = f.player->counts();
  EXPECT_EQ(counts.pending, 0U);
  EXPECT_EQ(counts.playing, 0U);
}

TEST(OverlayEffectsRunner, SoundsThenFeedThenLinkedRunsWithNoLockHeld) {
  TsFixture f;
  std::vector<std::string> seen;
  f.state->linked_hook.set([&](const LinkedRun& run) {
    // Reaching back into the state would wait forever if the runner held the lock.
    const auto entries = f.state->live.with([](LiveData& live) { return live.recent.entries.size(); });
    seen.push_back(run.overlay_id + " after " + std::to_string(entries) + " entries");
  });
  OverlayEffects effects;
  effects.sounds = {ts_sound('1'), ts_sound('2')};
  effects.feed = {FeedEntry{std::string(70, 'L'), Viewer{"v", "Léa", std::nullopt}, std::string(200, 'd')},
                  FeedEntry{"Roue", Viewer{}, "Rouge"}};
  effects.linked = {LinkedRun{"wheel"}, LinkedRun{"slots"}};
  const auto before = f.signal();
  run_overlay_effects(*f.state, effects);

  EXPECT_EQ(f.output->files(), (std::vector{ts_name('1'), ts_name('2')}));
  EXPECT_EQ(seen, (std::vector<std::string>{"wheel after 2 entries", "slots after 2 entries"}));
  const auto recent = f.state->live.with([](LiveData& live) { return live.recent.entries; });
  ASSERT_EQ(recent.size(), 2U);
  EXPECT_EQ(std::get<RecentResult>(recent[0].what), (RecentResult{std::string(60, 'L'), std::string(80, 'd')}));
  EXPECT_EQ(recent[0].user.nick, "Léa");
  EXPECT_EQ(recent[0].at_ms, kTickT0);
  EXPECT_EQ(std::get<RecentResult>(recent[1].what), (RecentResult{"Roue", "Rouge"}));
  EXPECT_GE(f.signal(), before + 2) << "the pages woken for each entry";
}

TEST(OverlayEffectsRunner, AnEmptyBatchDoesNothingAndRunsWithoutAHookAreDropped) {
  TickFixture f({});
  int calls = 0;
  f.state->linked_hook.set([&](const LinkedRun&) { ++calls; });
  const auto before = f.signal();
  run_overlay_effects(*f.state, OverlayEffects{});
  EXPECT_EQ(f.signal(), before);
  EXPECT_EQ(calls, 0);
  f.state->linked_hook.clear();
  run_overlay_effects(*f.state, OverlayEffects{{}, {}, {LinkedRun{"wheel"}}});
  EXPECT_EQ(f.signal(), before);
}

TEST(OverlayEffectsRunner, TestTextsOfLinkedScenes) {
  TickFixture f({});
  const RuleLink link{};
  EXPECT_EQ(describe_linked_scene_for_test(*f.state, link), "Scène liée introuvable — résultat seulement visuel");
  f.state->scene_lookup_hook.set([](const RuleLink&) -> std::optional<std::string> { return std::nullopt; });
  EXPECT_EQ(describe_linked_scene_for_test(*f.state, link), "Scène liée introuvable — résultat seulement visuel");
  f.state->scene_lookup_hook.set([](const RuleLink&) -> std::optional<std::string> { return "Victoire"; });
  EXPECT_EQ(describe_linked_scene_for_test(*f.state, link), "Scène : Victoire — non exécutée en test");
  EXPECT_EQ(test_end_actions_text(), "Actions de fin non exécutées en test");
}

}  // namespace
}  // namespace trovalen::overlay_live
