#include "audio/audio_state.h"

#include "base/logging.h"

#include <boost/json/object.hpp>

#include <algorithm>

namespace trovalen::audio {
namespace {

constexpr auto audio_state_log = logging::logger<"trovalen_app::audio">;

constexpr std::uint64_t kPlaceholderLimitMs = 60'000;
constexpr std::uint64_t kSpeechGraceMs = 2'000;

}  // namespace

bool prune_stale_speech(SpeechLane& lane, std::uint64_t now_ms) {
  bool changed = false;
  std::size_t before = lane.queue.size();
  std::erase_if(lane.queue, [&](const SpeechItem& item) {
    return item.kind == SpeechItem::Kind::placeholder && item.enqueued_at_ms + kPlaceholderLimitMs <= now_ms;
  });
  if (lane.queue.size() != before) {
    audio_state_log().warn("synthèse vocale trop longue : message abandonné");
    changed = true;
  }
  if (lane.current && now_ms >= lane.deadline_ms) {
    lane.current.reset();
    changed = true;
  }
  if (!lane.current && !lane.queue.empty() && lane.queue.front().kind != SpeechItem::Kind::placeholder) {
    lane.current = std::move(lane.queue.front());
    lane.queue.pop_front();
    lane.deadline_ms = now_ms + lane.current->duration_ms + kSpeechGraceMs;
    changed = true;
  }
  return changed;
}

void AudioState::install_output(std::shared_ptr<AudioOutput> output) {
  std::unique_lock lock(output_mutex_);
  output_ = std::move(output);
}

std::shared_ptr<AudioOutput> AudioState::output() const {
  std::shared_lock lock(output_mutex_);
  return output_;
}

void AudioState::install_trigger_queue(std::shared_ptr<TriggerSoundQueue> queue) {
  std::unique_lock lock(output_mutex_);
  trigger_queue_ = std::move(queue);
}

std::shared_ptr<TriggerSoundQueue> AudioState::trigger_queue() const {
  std::shared_lock lock(output_mutex_);
  return trigger_queue_;
}

void AudioState::set_sounds_muted(bool muted) {
  muted_.store(muted);
  if (!muted) return;
  {
    std::lock_guard lock(mutex_);
    if (auto queue = trigger_queue()) queue->clear();
    if (auto out = output()) out->stop(kEffects);
    speech_.current.reset();
    speech_.queue.clear();
    sync_speech_player_locked();
  }
  publish_speech_status();
}

bool AudioState::queue_rule_sound(const presets::RuleSound& sound) {
  if (muted()) return false;
  auto queue = trigger_queue();
  if (!queue) {
    audio_state_log().warn("file des sons de déclencheur absente : son {} ignoré", sound.file);
    return false;
  }
  return queue->queue_rule_sound(sound);
}

SoundStatus AudioState::status() const {
  SoundStatus status;
  status.muted = muted();
  if (auto queue = trigger_queue()) {
    TriggerCounts counts = queue->counts();
    status.pending = counts.pending;
    status.dropped = counts.dropped;
    status.playing = counts.pending != 0 || counts.playing != 0;
  }
  return status;
}

void AudioState::on_playback_finished(std::uint8_t channel, std::uint64_t id) {
  if (channel == kEffects) {
    if (auto queue = trigger_queue()) queue->on_audio_event(id);
  } else if (channel == kPreview) {
    preview_ended.call(id);
  } else {
    {
      std::lock_guard lock(mutex_);
      if (!speech_.current || speech_.current->id != id) return;
      speech_.current.reset();
      prune_stale_speech(speech_, now_ms_());
      sync_speech_player_locked();
    }
    publish_speech_status();
  }
}

void AudioState::speech_upkeep() {
  {
    std::lock_guard lock(mutex_);
    if (!prune_stale_speech(speech_, now_ms_())) return;
    sync_speech_player_locked();
  }
  publish_speech_status();
}

bool AudioState::speech_idle() const {
  std::lock_guard lock(mutex_);
  return !speech_.current && speech_.queue.empty();
}

std::optional<std::uint64_t> AudioState::reserve_speech_slot() {
  if (muted()) return std::nullopt;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = now_ms_();
    id = ++speech_.last_id;
    if (speech_.queue.size() >= kMaxSpeechItems) {
      speech_.queue.pop_front();
      ++speech_.dropped;
    }
    SpeechItem placeholder;
    placeholder.id = id;
    placeholder.enqueued_at_ms = now;
    speech_.queue.push_back(std::move(placeholder));
    prune_stale_speech(speech_, now);
    sync_speech_player_locked();
  }
  // After the place is in the lane, so that an upkeep that found the lane idle is woken.
  speech_reserved_.notify();
  publish_speech_status();
  return id;
}

bool AudioState::speech_slot_pending(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  return std::any_of(speech_.queue.begin(), speech_.queue.end(), [&](const SpeechItem& item) {
    return item.id == id && item.kind == SpeechItem::Kind::placeholder;
  });
}

void AudioState::fill_speech_slot(std::uint64_t id, SpeechAudio audio) {
  {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(speech_.queue.begin(), speech_.queue.end(), [&](const SpeechItem& item) {
      return item.id == id && item.kind == SpeechItem::Kind::placeholder;
    });
    if (found == speech_.queue.end()) return;  // the place is gone: the audio goes with it
    found->kind = SpeechItem::Kind::audio;
    found->audio = std::move(audio.bytes);
    found->hint = std::move(audio.hint);
    found->volume = std::min<std::uint8_t>(audio.volume, 100);
    found->duration_ms = audio.duration_ms;
    prune_stale_speech(speech_, now_ms_());
    sync_speech_player_locked();
  }
  publish_speech_status();
}

void AudioState::cancel_speech_slot(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(speech_.queue.begin(), speech_.queue.end(), [&](const SpeechItem& item) { return item.id == id; });
    if (found == speech_.queue.end()) return;
    speech_.queue.erase(found);
    prune_stale_speech(speech_, now_ms_());
    sync_speech_player_locked();
  }
  publish_speech_status();
}

bool AudioState::skip_speech() {
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = now_ms_();
    if (!speech_.current) return false;
    speech_.current.reset();
    if (!speech_.queue.empty() && speech_.queue.front().kind != SpeechItem::Kind::placeholder) {
      speech_.current = std::move(speech_.queue.front());
      speech_.queue.pop_front();
      speech_.deadline_ms = now + speech_.current->duration_ms + kSpeechGraceMs;
    }
    sync_speech_player_locked();
  }
  publish_speech_status();
  return true;
}

SpeechCounts AudioState::speech_counts() const {
  std::lock_guard lock(mutex_);
  return speech_counts_locked();
}

SpeechCounts AudioState::speech_counts_locked() const {
  return SpeechCounts{static_cast<std::uint64_t>(speech_.queue.size()), speech_.current.has_value()};
}

void AudioState::sync_speech_player_locked() {
  auto out = output();
  if (!speech_.current) {
    if (!speech_sent_) return;
    speech_sent_.reset();
    if (out) out->stop(kSpeech);
    return;
  }
  if (speech_sent_ == speech_.current->id) return;
  speech_sent_ = speech_.current->id;
  if (!out) return;
  PlayRequest request;
  request.source = BytesSource{speech_.current->audio, speech_.current->hint};
  request.id = speech_.current->id;
  request.volume = std::min<std::uint8_t>(speech_.current->volume, 100);
  out->play(kSpeech, std::move(request));
}

void AudioState::publish_speech_status() {
  // Read, compared and sent under one lock, so that two changes on two threads reach the pages in
  // the order they were read. The callback only posts the event.
  std::lock_guard lock(published_mutex_);
  const SpeechCounts counts = speech_counts();
  if (published_ == counts) return;
  published_ = counts;
  speech_status.call(counts);
}

}  // namespace trovalen::audio
