#include "overlay_live/cards_and_sounds.h"

#include "base/saturating.h"

#include <algorithm>
#include <utility>

namespace trovalen::overlay_live {

PushedSound push_playing_sound(PlayingSounds& sounds, RuleSound sound, std::optional<std::uint64_t> played_length_ms,
                               std::uint64_t now_ms) {
  sounds.last_id = add_saturating(sounds.last_id, 1);
  PushedSound pushed{sounds.last_id, std::nullopt};
  if (sounds.entries.size() >= kMaxPlayingSounds) {
    pushed.removed_id = sounds.entries.front().id;
    sounds.entries.pop_front();
    sounds.dropped = add_saturating(sounds.dropped, 1);
  }
  const std::uint64_t until_ms = played_length_ms
                                     ? add_saturating(add_saturating(now_ms, *played_length_ms), kSoundEndMarginMs)
                                     : add_saturating(now_ms, kUnknownSoundLengthMs);
  sounds.entries.push_back({std::move(sound), pushed.id, until_ms});
  return pushed;
}

bool remove_playing_sound(PlayingSounds& sounds, std::uint64_t id) {
  const auto found = std::ranges::find(sounds.entries, id, &PlayingSound::id);
  if (found == sounds.entries.end()) return false;
  sounds.entries.erase(found);
  return true;
}

bool remove_ended_sounds(PlayingSounds& sounds, std::uint64_t now_ms) {
  return std::erase_if(sounds.entries, [&](const PlayingSound& entry) { return entry.until_ms <= now_ms; }) > 0;
}

std::optional<std::uint64_t> next_sound_end_ms(const PlayingSounds& sounds) {
  if (sounds.entries.empty()) return std::nullopt;
  return std::ranges::min(sounds.entries, {}, &PlayingSound::until_ms).until_ms;
}

std::optional<RuleSound> alert_sound_to_play(std::optional<OnScreenAlert> current,
                                             const std::unordered_set<std::uint64_t>& silent_alerts,
                                             std::optional<std::uint64_t> before_seq,
                                             const overlay_store::AlertsSettings& settings) {
  using overlay_store::AlertType;
  if (!current || silent_alerts.contains(current->seq) || before_seq == current->seq) return std::nullopt;
  switch (current->type) {
    case AlertType::gift: return settings.gift.sound;
    case AlertType::follow: return settings.follow.sound;
    case AlertType::subscribe: return settings.subscribe.sound;
    case AlertType::share: return settings.share.sound;
  }
  return std::nullopt;
}

}  // namespace trovalen::overlay_live
