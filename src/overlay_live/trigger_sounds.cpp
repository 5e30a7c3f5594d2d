#include "overlay_live/trigger_sounds.h"

#include "audio/decode.h"
#include "audio/player.h"
#include "audio/sound_library.h"
#include "base/logging.h"
#include "overlay_live/overlays_state.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace trovalen::overlay_live {
namespace {

constexpr auto trigger_sounds_log = logging::logger<"trovalen_app::overlays_v2">;

audio::PlayRequest play_request(const audio::ResolvedSound& file, const RuleSound& sound, std::uint64_t id) {
  audio::PlayRequest request;
  request.source = audio::FileSource{file.path};
  request.end_ms = sound.end_ms;
  request.id = id;
  request.start_ms = sound.start_ms;
  request.volume = std::min<std::uint8_t>(sound.volume, 100);
  return request;
}

}  // namespace

std::optional<std::optional<std::uint64_t>> played_length_ms(const RuleSound& sound,
                                                             std::optional<std::uint64_t> duration_ms) {
  std::optional<std::uint64_t> limit = duration_ms;
  if (sound.end_ms) limit = duration_ms ? std::min(*duration_ms, *sound.end_ms) : *sound.end_ms;
  if (!limit) return std::optional<std::uint64_t>();
  const std::uint64_t bound = std::min(*limit, kMaxTriggerSoundMs);
  if (bound <= sound.start_ms) return std::nullopt;
  return std::optional<std::uint64_t>(bound - sound.start_ms);
}

TriggerSoundPlayer::TriggerSoundPlayer(std::weak_ptr<OverlaysState> state, TriggerSoundDeps deps)
    : state_(std::move(state)), audio_(deps.audio), deps_(std::move(deps)) {
  // The audio state holds this player as its queue: a weak reference back keeps them from
  // holding each other alive.
  deps_.audio.reset();
}

bool TriggerSoundPlayer::allowed(const RuleSound& sound) const {
  if (auto audio = audio_.lock(); audio && audio->muted()) return false;
  if (auto checked = audio::check_rule_sound(sound); !checked) {
    trigger_sounds_log().debug("son de déclencheur ignoré ({}) : {}", sound.file, checked.error());
    return false;
  }
  if (!deps_.library || !deps_.library->resolve(sound.file)) {
    trigger_sounds_log().debug("son de déclencheur absent de la bibliothèque : {}", sound.file);
    return false;
  }
  return true;
}

std::optional<std::uint64_t> TriggerSoundPlayer::duration_ms(const RuleSound& sound) const {
  if (auto cached = deps_.library->cached_duration(sound.file)) return *cached;
  if (!deps_.blocking) return deps_.library->duration(sound.file);
  // Measured on the pool: this play counts its length as unknown, the next ones find it.
  boost::asio::post(*deps_.blocking, [library = deps_.library, file = sound.file] { (void)library->duration(file); });
  return std::nullopt;
}

void TriggerSoundPlayer::play_trigger_sound(const RuleSound& sound) {
  auto state = state_.lock();
  if (!state || !allowed(sound)) return;
  const auto length = played_length_ms(sound, duration_ms(sound));
  if (!length) {
    trigger_sounds_log().debug("son de déclencheur ignoré ({}) : il commence après la fin du fichier", sound.file);
    return;
  }
  const auto file = deps_.library->resolve(sound.file);
  if (!file) return;
  std::vector<audio::PlayRequest> requests;
  state->live.with([&](LiveData& live) {
    const std::uint64_t now_ms = state->now_ms();
    const PushedSound pushed = push_playing_sound(live.playing_sounds, sound, *length, now_ms);
    requests.push_back(play_request(*file, sound, pushed.id));
    // The new entry may have pushed the queue's sound out of the list: the next one may start.
    pump_locked(live, now_ms, requests);
  });
  send(std::move(requests));
  state->changed.notify();
}

bool TriggerSoundPlayer::queue_rule_sound(const RuleSound& sound) {
  auto state = state_.lock();
  if (!state || !allowed(sound)) return false;
  (void)duration_ms(sound);  // so that the length is known when its turn comes
  std::vector<audio::PlayRequest> requests;
  std::vector<RuleSound> dropped;
  state->live.with([&](LiveData& live) {
    auto& queue = live.rule_sounds;
    while (!queue.pending.empty() && queue.pending.size() >= std::max<std::size_t>(deps_.max_pending, 1)) {
      dropped.push_back(std::move(queue.pending.front()));
      queue.pending.pop_front();
      ++queue.dropped;
    }
    queue.pending.push_back(sound);
    pump_locked(live, state->now_ms(), requests);
  });
  for (const auto& gone : dropped) {
    trigger_sounds_log().info("trop de sons de règle en attente : {} abandonné", gone.file);
  }
  send(std::move(requests));
  state->changed.notify();
  return true;
}

void TriggerSoundPlayer::pump_locked(LiveData& live, std::uint64_t now_ms, std::vector<audio::PlayRequest>& out) const {
  auto& queue = live.rule_sounds;
  if (queue.current_id) {
    const auto& heard = live.playing_sounds.entries;
    if (std::any_of(heard.begin(), heard.end(),
                    [&](const PlayingSound& entry) { return entry.id == queue.current_id; }))
      return;
    queue.current_id.reset();
  }
  while (!queue.pending.empty()) {
    RuleSound next = std::move(queue.pending.front());
    queue.pending.pop_front();
    const auto file = deps_.library ? deps_.library->resolve(next.file) : std::nullopt;
    if (!file) continue;  // gone from the library meanwhile
    const auto cached = deps_.library->cached_duration(next.file);
    const auto length = played_length_ms(next, cached ? *cached : std::nullopt);
    if (!length) continue;
    const PushedSound pushed = push_playing_sound(live.playing_sounds, next, *length, now_ms);
    out.push_back(play_request(*file, next, pushed.id));
    queue.current_id = pushed.id;
    return;
  }
}

void TriggerSoundPlayer::send(std::vector<audio::PlayRequest> requests) const {
  auto audio = audio_.lock();
  if (requests.empty() || !audio) return;
  auto output = audio->output();
  if (!output) return;
  for (auto& request : requests) output->play(audio::kEffects, std::move(request));
}

audio::TriggerCounts TriggerSoundPlayer::counts() const {
  auto state = state_.lock();
  if (!state) return {};
  return state->live.with([](const LiveData& live) {
    return audio::TriggerCounts{live.rule_sounds.pending.size(), live.playing_sounds.entries.size(),
                                live.playing_sounds.dropped};
  });
}

void TriggerSoundPlayer::on_audio_event(std::uint64_t id) {
  auto state = state_.lock();
  if (!state) return;
  std::vector<audio::PlayRequest> requests;
  const bool removed = state->live.with([&](LiveData& live) {
    if (!remove_playing_sound(live.playing_sounds, id)) return false;
    pump_locked(live, state->now_ms(), requests);
    return true;
  });
  send(std::move(requests));
  if (removed) state->changed.notify();
}

void TriggerSoundPlayer::clear() {
  auto state = state_.lock();
  if (!state) return;
  state->live.with([](LiveData& live) {
    live.rule_sounds.pending.clear();
    live.rule_sounds.current_id.reset();
    live.playing_sounds.entries.clear();
  });
}

}  // namespace trovalen::overlay_live
