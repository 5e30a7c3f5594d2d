// Small pieces of the overlays' live state that several callers drive: the trigger sounds being
// heard and the sound of an alert that comes on screen. (Viewer cards and alerts queue in
// timed_queue.h; the outcome of a finished wheel or slot draw is in launch_slots.h; a jar's coins
// are the overlay store's `add_gift_coins`.)
#pragma once

#include "overlay_store/rule_link.h"
#include "overlay_store/settings_feeds.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_set>

namespace trovalen::overlay_live {

using overlay_store::RuleSound;

// ---- Trigger sounds being heard -------------------------------------------------------------------

inline constexpr std::size_t kMaxPlayingSounds = 8;
// How long a sound whose length is unknown counts as heard, and the margin after a known length.
inline constexpr std::uint64_t kUnknownSoundLengthMs = 32'000;
inline constexpr std::uint64_t kSoundEndMarginMs = 2'000;

struct PlayingSound {
  RuleSound sound;
  std::uint64_t id = 0;        // from 1, never reused
  std::uint64_t until_ms = 0;  // after this the sound is over even if the player never said so
  friend bool operator==(const PlayingSound&, const PlayingSound&) = default;
};

// The sounds heard now, oldest first, at most 8.
struct PlayingSounds {
  std::deque<PlayingSound> entries;
  std::uint64_t last_id = 0;
  std::uint64_t dropped = 0;  // entries pushed out because 8 were held
};

struct PushedSound {
  std::uint64_t id = 0;
  std::optional<std::uint64_t> removed_id;  // the oldest entry, pushed out to make room
  friend bool operator==(const PushedSound&, const PushedSound&) = default;
};

// Lists a sound that starts now; `played_length_ms` is none when the player cannot tell it.
[[nodiscard]] PushedSound push_playing_sound(PlayingSounds& sounds, RuleSound sound,
                                             std::optional<std::uint64_t> played_length_ms, std::uint64_t now_ms);

// Removes the entry with `id`; false when there is none.
bool remove_playing_sound(PlayingSounds& sounds, std::uint64_t id);

// Removes the entries whose end time has come; true when any was removed.
bool remove_ended_sounds(PlayingSounds& sounds, std::uint64_t now_ms);

// The earliest end time of the listed sounds, none when nothing is heard.
[[nodiscard]] std::optional<std::uint64_t> next_sound_end_ms(const PlayingSounds& sounds);

// ---- Alert sounds ---------------------------------------------------------------------------------

// What `alert_sound_to_play` needs of the alert on screen.
struct OnScreenAlert {
  std::uint64_t seq = 0;
  overlay_store::AlertType type = overlay_store::AlertType::gift;
};

// The sound to play for the alert on screen: its type's sound, unless the alert takes no sound
// (`silent_alerts`) or it was already on screen before (`before_seq`), so that an alert sounds
// once however often the state is read.
[[nodiscard]] std::optional<RuleSound> alert_sound_to_play(std::optional<OnScreenAlert> current,
                                                           const std::unordered_set<std::uint64_t>& silent_alerts,
                                                           std::optional<std::uint64_t> before_seq,
                                                           const overlay_store::AlertsSettings& settings);

}  // namespace trovalen::overlay_live
