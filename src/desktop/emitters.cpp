#include "desktop/emitters.h"

namespace trovalen::desktop {

std::function<void()> collab_games_changed_emitter(UiEvents& ui) {
  return [ui = &ui] { emit_or_log(*ui, "collab_games_changed", nullptr); };
}

std::function<void(std::uint64_t)> sound_preview_ended_emitter(UiEvents& ui) {
  return [ui = &ui](std::uint64_t playback_id) { emit_or_log(*ui, "sound_preview_ended", playback_id); };
}

std::function<void(std::string_view)> tts_warning_emitter(UiEvents& ui) {
  return [ui = &ui](std::string_view message) {
    emit_or_log(*ui, "tts_warning", boost::json::object{{"message", message}});
  };
}

std::function<void(std::uint64_t, bool)> tts_status_emitter(UiEvents& ui) {
  return [ui = &ui](std::uint64_t pending, bool speaking) {
    emit_or_log(*ui, "tts_status", boost::json::object{{"pending", pending}, {"speaking", speaking}});
  };
}

std::function<void(std::uint64_t)> gift_fx_downloaded_emitter(UiEvents& ui) {
  return [ui = &ui](std::uint64_t effect_id) {
    emit_or_log(*ui, "gift_fx_downloaded", boost::json::object{{"effect_id", effect_id}});
  };
}

}  // namespace trovalen::desktop
