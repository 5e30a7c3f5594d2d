#include "overlay_live/cards_and_sounds.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace trovalen::overlay_live {
namespace {

using overlay_store::AlertsSettings;
using overlay_store::AlertType;

RuleSound cs_sound(const std::string& file) { return RuleSound{file, 0, std::nullopt, 80}; }

std::vector<std::uint64_t> cs_ids(const PlayingSounds& sounds) {
  std::vector<std::uint64_t> ids;
  for (const auto& entry : sounds.entries) ids.push_back(entry.id);
  return ids;
}

TEST(PlayingSounds, NinthSoundPushesOutTheFirstAndReportsIt) {
  PlayingSounds sounds;
  for (std::uint64_t i = 1; i <= 8; ++i) {
    EXPECT_EQ(push_playing_sound(sounds, cs_sound("s" + std::to_string(i)), 1000, 0), (PushedSound{i, std::nullopt}));
  }
  EXPECT_EQ(push_playing_sound(sounds, cs_sound("s9"), 1000, 0), (PushedSound{9, 1}));
  EXPECT_EQ(sounds.dropped, 1u);
  EXPECT_EQ(cs_ids(sounds), (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8, 9}));
  // Ids are never reused, even after removals.
  EXPECT_TRUE(remove_playing_sound(sounds, 9));
  EXPECT_EQ(push_playing_sound(sounds, cs_sound("s10"), 1000, 0).id, 10u);
}

TEST(PlayingSounds, EndTimeFollowsTheKnownLengthOrThirtyTwoSeconds) {
  struct Case {
    std::optional<std::uint64_t> length_ms;
    std::uint64_t now_ms;
    std::uint64_t until_ms;
  };
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {1500, 10'000, 13'500},         {0, 10'000, 12'000}, {std::nullopt, 10'000, 42'000}, {kMax, 10'000, kMax},
      {std::nullopt, kMax - 1, kMax},
  };
  for (const auto& c : cases) {
    PlayingSounds sounds;
    (void)push_playing_sound(sounds, cs_sound("a"), c.length_ms, c.now_ms);
    EXPECT_EQ(sounds.entries.back().until_ms, c.until_ms) << c.now_ms;
  }
}

TEST(PlayingSounds, RemovalByIdKeepsTheOthersInOrder) {
  PlayingSounds sounds;
  for (int i = 0; i < 4; ++i) (void)push_playing_sound(sounds, cs_sound("s"), 1000, 0);
  EXPECT_TRUE(remove_playing_sound(sounds, 2));
  EXPECT_FALSE(remove_playing_sound(sounds, 2));
  EXPECT_FALSE(remove_playing_sound(sounds, 99));
  EXPECT_EQ(cs_ids(sounds), (std::vector<std::uint64_t>{1, 3, 4}));
}

TEST(PlayingSounds, EndedSoundsLeaveAtTheirEndTime) {
  PlayingSounds sounds;
  (void)push_playing_sound(sounds, cs_sound("long"), 10'000, 0);  // until 12,000
  (void)push_playing_sound(sounds, cs_sound("short"), 1'000, 0);  // until 3,000
  EXPECT_EQ(next_sound_end_ms(sounds), 3000u);
  EXPECT_FALSE(remove_ended_sounds(sounds, 2999));
  EXPECT_TRUE(remove_ended_sounds(sounds, 3000));
  EXPECT_EQ(cs_ids(sounds), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(next_sound_end_ms(sounds), 12'000u);
  EXPECT_TRUE(remove_ended_sounds(sounds, 20'000));
  EXPECT_EQ(next_sound_end_ms(sounds), std::nullopt);
}

TEST(AlertSound, PlaysTheTypeSoundOnceForANewAudibleAlert) {
  AlertsSettings settings;
  settings.gift.sound = cs_sound("gift.mp3");
  settings.follow.sound = cs_sound("follow.mp3");
  settings.share.sound = cs_sound("share.mp3");
  const std::unordered_set<std::uint64_t> silent{7};
  struct Case {
    const char* name;
    std::optional<OnScreenAlert> current;
    std::optional<std::uint64_t> before;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"no alert on screen", std::nullopt, 3, std::nullopt},
      {"a new gift alert", OnScreenAlert{4, AlertType::gift}, std::nullopt, "gift.mp3"},
      {"a follow after another alert", OnScreenAlert{4, AlertType::follow}, 3, "follow.mp3"},
      {"a share alert", OnScreenAlert{4, AlertType::share}, 3, "share.mp3"},
      {"the same alert still on screen", OnScreenAlert{4, AlertType::gift}, 4, std::nullopt},
      {"an alert that takes no sound", OnScreenAlert{7, AlertType::gift}, std::nullopt, std::nullopt},
      {"a type without a sound", OnScreenAlert{5, AlertType::subscribe}, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sound = alert_sound_to_play(c.current, silent, c.before, settings);
    EXPECT_EQ(sound ? std::optional(sound->file) : std::nullopt, c.file);
  }
}

}  // namespace
}  // namespace trovalen::overlay_live
