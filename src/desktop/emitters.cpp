#include "desktop/emitters.h"

namespace trovalen::desktop {

std::function<void(std::uint64_t)> sound_preview_ended_emitter(UiEvents& ui) {
  return [ui = &ui](std::uint64_t playback_id) { emit_or_log(*ui, "sound_preview_ended", playback_id); };
}

}  // namespace trovalen::desktop
