#include "audio/audio_state.h"

#include "base/logging.h"

#include <boost/json/object.hpp>

namespace trovalen::audio {
namespace {

constexpr auto audio_state_log = logging::logger<"trovalen_app::audio">;

constexpr std::uint64_t kPlaceholderLimitMs = 60'000;
constexpr std::uint64_t kSpeechGraceMs = 2'000;

}  // namespace

boost::json::value to_json(const SoundStatus& status) {
  boost::json::object out;
  out.emplace("muted", status.muted);
  out.emplace("playing", status.playing);
  out.emplace("pending", status.pending);
  out.emplace("dropped", status.dropped);
  return out;
}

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
  std::lock_guard lock(mutex_);
  if (auto queue = trigger_queue()) queue->clear();
  auto out = output();
  if (out) out->stop(kEffects);
  bool speaking = speech_.current.has_value();
  speech_.current.reset();
  speech_.queue.clear();
  if (speaking && out) out->stop(kSpeech);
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
    std::lock_guard lock(mutex_);
    if (speech_.current && speech_.current->id == id) {
      speech_.current.reset();
      prune_stale_speech(speech_, now_ms_());
      play_current_speech_locked();
    }
  }
}

void AudioState::speech_upkeep() {
  std::lock_guard lock(mutex_);
  if (prune_stale_speech(speech_, now_ms_())) play_current_speech_locked();
}

void AudioState::play_current_speech_locked() {
  auto out = output();
  if (!out) return;
  if (!speech_.current) {
    out->stop(kSpeech);
    return;
  }
  PlayRequest request;
  request.source = BytesSource{speech_.current->audio, speech_.current->hint};
  request.id = speech_.current->id;
  request.volume = speech_.current->volume;
  out->play(kSpeech, std::move(request));
}

}  // namespace trovalen::audio
