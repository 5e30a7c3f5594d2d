// The interface-event emitters that the state builder hands to the subsystems that trigger the
// events. Each one builds its payload from the data of the call, pushes it to every open window
// and logs a failed push as the warning "emit {name}: {error}"; it keeps nothing of the data
// and is never told of a failure. Owners keep their emitter in a HookSlot and skip the call
// when the slot is empty. The UiEvents given must outlive every emitter made from it.
#pragma once

#include "base/json_mapping.h"
#include "base/ui_events.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::desktop {

// An event whose payload is a record, a list of records or a map of them, written by the
// record's JSON mapping (`tts_voice_download`, `game_pack_progress`, `gift_fx_progress`,
// `gift_fx_diag`, `overlay_view`, `screens_changed`, `creations_changed`,
// `gift_boards_changed`, `livefest_changed`, `custom_games_changed`, `news_updated`,
// `overlays_changed`, `overlay_games`, `overlay_result`, `dispatch_result`).
template <class T>
std::function<void(const T&)> record_emitter(UiEvents& ui, std::string name) {
  return [ui = &ui, name = std::move(name)](const T& value) { emit_or_log(*ui, name, json::to_json(value)); };
}

// `minecraft_changed`: {config, actions}; the configuration in its public form.
template <class Config, class Action>
std::function<void(const Config&, const std::vector<Action>&)> minecraft_changed_emitter(UiEvents& ui) {
  return [ui = &ui](const Config& config, const std::vector<Action>& actions) {
    emit_or_log(*ui, "minecraft_changed",
                boost::json::object{{"config", json::to_json(config)}, {"actions", json::to_json(actions)}});
  };
}

// `collab_games_changed`: the JSON value null.
std::function<void()> collab_games_changed_emitter(UiEvents& ui);

// `sound_preview_ended`: a bare number, the audio player's id of the preview that ended.
std::function<void(std::uint64_t)> sound_preview_ended_emitter(UiEvents& ui);

// `tts_warning`: {message}.
std::function<void(std::string_view)> tts_warning_emitter(UiEvents& ui);

// `tts_status`: {pending, speaking}.
std::function<void(std::uint64_t pending, bool speaking)> tts_status_emitter(UiEvents& ui);

// `gift_fx_downloaded`: {effect_id}.
std::function<void(std::uint64_t effect_id)> gift_fx_downloaded_emitter(UiEvents& ui);

// A value that is set once and read from any thread.
template <class T>
class SetOnce {
 public:
  // Keeps `value` unless a value is there already; true when it was kept.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_.emplace(std::move(value));
    return true;
  }
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

// The `gifts_updated` emitter around the gift catalogue's own push of the event (`push`, which
// writes the payload and logs a failed push). Before the push, a complete refresh of the list
// (`complete_refresh` says which updates are: reason "refresh" and not partial) wakes the
// gift-animation refresher once, when the state builder has filled `refresher_wake` (it does
// once the gift animations are loaded); after the push, whatever came of it, the two statistics
// stores are told, `first_stats_changed` then `second_stats_changed` (in the order they were
// loaded; either may be empty).
template <class Update>
std::function<void(const Update&)> gifts_updated_emitter(
    std::function<void(const Update&)> push, std::function<bool(const Update&)> complete_refresh,
    std::shared_ptr<const SetOnce<std::function<void()>>> refresher_wake, std::function<void()> first_stats_changed,
    std::function<void()> second_stats_changed) {
  return [push = std::move(push), complete_refresh = std::move(complete_refresh),
          refresher_wake = std::move(refresher_wake), first = std::move(first_stats_changed),
          second = std::move(second_stats_changed)](const Update& update) {
    if (refresher_wake && complete_refresh && complete_refresh(update)) {
      if (auto wake = refresher_wake->get(); wake && *wake) (*wake)();
    }
    if (push) push(update);
    // The statistics name gifts from the list: they hear of every update, pushed or not.
    if (first) first();
    if (second) second();
  };
}

}  // namespace trovalen::desktop
