// The shared audio state: the installed player, the mute switch, the preview ids, the speech
// lane with its upkeep, and the trigger-sound queue that plays rule and overlay sounds on the
// effects channel (an interface: the overlay engine provides it).
#pragma once

#include "async/change_channel.h"
#include "audio/player.h"
#include "base/hook_slot.h"
#include "presets/records.h"

#include <boost/describe/class.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

namespace trovalen::audio {

// What the sound commands read of the trigger-sound queue.
struct TriggerCounts {
  std::uint64_t pending = 0;  // sounds waiting for their turn
  std::uint64_t playing = 0;  // sounds started on the effects channel and not yet ended
  std::uint64_t dropped = 0;  // sounds no longer tracked because 8 already were
};

// The queue of rule and overlay trigger sounds, played one after the other on the effects
// channel. The overlay engine implements it; the audio state forwards to it.
class TriggerSoundQueue {
 public:
  virtual ~TriggerSoundQueue() = default;
  // Queues a checked library sound; false when refused (the file vanished).
  virtual bool queue_rule_sound(const presets::RuleSound& sound) = 0;
  [[nodiscard]] virtual TriggerCounts counts() const = 0;
  // The effects channel reported this sound ended (or did not start).
  virtual void on_audio_event(std::uint64_t id) = 0;
  // Muting: forgets every waiting and playing sound (the caller stops the channel).
  virtual void clear() = 0;
};

// The sound commands' status record.
struct SoundStatus {
  bool muted = false;
  bool playing = false;
  std::uint64_t pending = 0;
  std::uint64_t dropped = 0;
  friend bool operator==(const SoundStatus&, const SoundStatus&) = default;
};
BOOST_DESCRIBE_STRUCT(SoundStatus, (), (muted, playing, pending, dropped))

// One message of the speech lane.
struct SpeechItem {
  enum class Kind { placeholder, audio };
  Kind kind = Kind::placeholder;
  SharedBytes audio;
  std::string hint;
  std::uint8_t volume = 100;
  std::uint64_t id = 0;
  std::uint64_t enqueued_at_ms = 0;
  std::uint64_t duration_ms = 0;
};

struct SpeechLane {
  std::optional<SpeechItem> current;
  std::uint64_t deadline_ms = 0;
  std::deque<SpeechItem> queue;
  std::uint64_t dropped = 0;  // items removed for lack of room
  std::uint64_t last_id = 0;  // the first item gets 1
};

// The most items the speech lane queues: one more removes the oldest.
inline constexpr std::size_t kMaxSpeechItems = 10;

// What the speech status reports: the queued items and whether one plays.
struct SpeechCounts {
  std::uint64_t pending = 0;
  bool speaking = false;
  friend bool operator==(const SpeechCounts&, const SpeechCounts&) = default;
};

// The audio of a synthesised message, handed to its place in the lane.
struct SpeechAudio {
  SharedBytes bytes;
  std::string hint;  // "wav", else MP3
  std::uint8_t volume = 100;
  std::uint64_t duration_ms = 0;
};

// Drops placeholders that waited 60 s, gives up a current item 2 s past its expected end, and
// promotes a ready front item; whether the current item or the queue changed.
bool prune_stale_speech(SpeechLane& lane, std::uint64_t now_ms);

class AudioState {
 public:
  explicit AudioState(std::function<std::uint64_t()> now_ms) : now_ms_(std::move(now_ms)) {}

  void install_output(std::shared_ptr<AudioOutput> output);
  [[nodiscard]] std::shared_ptr<AudioOutput> output() const;
  void install_trigger_queue(std::shared_ptr<TriggerSoundQueue> queue);
  [[nodiscard]] std::shared_ptr<TriggerSoundQueue> trigger_queue() const;

  [[nodiscard]] bool muted() const { return muted_.load(); }
  // Stores the switch; muting empties the trigger sounds and the speech lane and stops both
  // channels. A preview goes on.
  void set_sounds_muted(bool muted);
  // Queues a rule's sound unless muted; false when refused.
  bool queue_rule_sound(const presets::RuleSound& sound);
  [[nodiscard]] SoundStatus status() const;
  // The next preview id (the first is 1; 0 belongs to the output test).
  std::uint64_t next_preview_id() { return last_preview_id_.fetch_add(1) + 1; }

  // The player's report of a sound that ended or did not start.
  void on_playback_finished(std::uint8_t channel, std::uint64_t id);

  // The speech lane, read under the state's lock (tests and the status).
  template <class F>
  decltype(auto) with_speech(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(speech_);
  }
  // Runs the lane's upkeep and tells the player and the status of what changed.
  void speech_upkeep();
  // Whether the lane holds nothing (no current item, nothing queued): its upkeep has nothing to
  // do until a place is reserved.
  [[nodiscard]] bool speech_idle() const;
  // Notified after each place reserved on the lane: the upkeep waits on it while the lane is idle.
  [[nodiscard]] const async::ChangeSignal& speech_reserved() const { return speech_reserved_; }

  // The speech lane's operations. Each takes the lock once, runs the upkeep, sends the player
  // the new current item (or a stop) when it changed, and publishes the status after unlocking.
  // A place for a message, in arrival order: none while muted. With 10 items queued the oldest
  // is removed first (counted in `dropped`).
  [[nodiscard]] std::optional<std::uint64_t> reserve_speech_slot();
  // Whether the lane still holds the place `id` waiting for its audio.
  [[nodiscard]] bool speech_slot_pending(std::uint64_t id);
  // Gives the place its audio; the audio is dropped when the place is gone.
  void fill_speech_slot(std::uint64_t id, SpeechAudio audio);
  // Removes the item `id`, waiting or ready.
  void cancel_speech_slot(std::uint64_t id);
  // Drops the item being spoken and starts the next ready one; false when none was spoken.
  bool skip_speech();
  [[nodiscard]] SpeechCounts speech_counts() const;

  // Called with the speech status whenever it changes (the `tts_status` event).
  HookSlot<void(SpeechCounts)> speech_status;

  // Called with the id of each preview that played to its end.
  HookSlot<void(std::uint64_t)> preview_ended;

 private:
  // Under the lock: sends the lane's current item to the player when it is not the one sent
  // last, or a stop when the lane has none and something was sent.
  void sync_speech_player_locked();
  // After unlocking: the status callback, when the counts differ from those last published
  // (the callback must not come back into this state).
  void publish_speech_status();
  [[nodiscard]] SpeechCounts speech_counts_locked() const;

  std::function<std::uint64_t()> now_ms_;
  mutable std::shared_mutex output_mutex_;
  std::shared_ptr<AudioOutput> output_;
  std::shared_ptr<TriggerSoundQueue> trigger_queue_;  // guarded by output_mutex_
  std::atomic<bool> muted_{false};
  std::atomic<std::uint64_t> last_preview_id_{0};
  mutable std::mutex mutex_;
  SpeechLane speech_;
  std::optional<std::uint64_t> speech_sent_;  // the id last sent to the player; guarded by mutex_
  async::ChangeSignal speech_reserved_;
  std::mutex published_mutex_;
  std::optional<SpeechCounts> published_;  // guarded by published_mutex_
};

}  // namespace trovalen::audio
