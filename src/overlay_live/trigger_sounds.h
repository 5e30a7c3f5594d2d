// The overlays' sound player: overlay sounds (alerts, cards, results) play at once, rule sounds of
// scenes wait their turn and play one after the other. Both kinds are listed among the sounds
// heard (at most 8) until the audio player reports their end or their time is over.
#pragma once

#include "audio/audio_state.h"
#include "overlay_store/rule_link.h"
#include "overlay_store/settings_feeds.h"

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace trovalen::audio {
class SoundLibrary;
struct PlayRequest;
}  // namespace trovalen::audio

namespace trovalen::overlay_live {

using overlay_store::RuleSound;
struct LiveData;
struct OverlaysState;

// The longest a trigger sound plays.
inline constexpr std::uint64_t kMaxTriggerSoundMs = 600'000;
// How many rule sounds may wait when nothing else is set.
inline constexpr std::size_t kDefaultMaxPendingSounds = 20;

// How long a sound plays from its start: none when it would start at or after its end; an unknown
// length (inner none) when neither the file's duration nor the sound's end is known.
[[nodiscard]] std::optional<std::optional<std::uint64_t>> played_length_ms(const RuleSound& sound,
                                                                           std::optional<std::uint64_t> duration_ms);

// What the sound player reaches outside the overlays: the mute switch and output of the audio
// state, the sound library, the pool where a file's duration is measured.
struct TriggerSoundDeps {
  std::shared_ptr<audio::AudioState> audio;
  std::shared_ptr<audio::SoundLibrary> library;
  std::optional<boost::asio::any_io_executor> blocking;  // none: durations measured on the caller's thread
  std::size_t max_pending = kDefaultMaxPendingSounds;    // rule sounds waiting; the oldest goes beyond
};

class TriggerSoundPlayer final : public audio::TriggerSoundQueue {
 public:
  TriggerSoundPlayer(std::weak_ptr<OverlaysState> state, TriggerSoundDeps deps);

  // Plays an overlay sound now, unless muted, invalid or missing from the library.
  void play_trigger_sound(const RuleSound& sound);
  // Queues a rule sound; false when muted, invalid or missing. When `max_pending` already wait,
  // the oldest waiting one is dropped (logged).
  bool queue_rule_sound(const RuleSound& sound) override;
  [[nodiscard]] audio::TriggerCounts counts() const override;
  void on_audio_event(std::uint64_t id) override;
  void clear() override;

  // With the live-data lock held: starts the next rule sound when none is heard any more. The
  // requests to send once the lock is released are appended to `out`.
  void pump_locked(LiveData& live, std::uint64_t now_ms, std::vector<audio::PlayRequest>& out) const;
  // Sends play requests on the effects channel (no lock held).
  void send(std::vector<audio::PlayRequest> requests) const;

 private:
  [[nodiscard]] bool allowed(const RuleSound& sound) const;
  [[nodiscard]] std::optional<std::uint64_t> duration_ms(const RuleSound& sound) const;

  std::weak_ptr<OverlaysState> state_;
  std::weak_ptr<audio::AudioState> audio_;
  TriggerSoundDeps deps_;  // without the audio state, held weakly above
};

}  // namespace trovalen::overlay_live
