// The interface-event emitters that the state builder hands to the subsystems that trigger the
// events. Each one builds its payload from the data of the call, pushes it to every open window
// and logs a failed push as the warning "emit {name}: {error}"; it keeps nothing of the data
// and is never told of a failure. Owners keep their emitter in a HookSlot and skip the call
// when the slot is empty. The UiEvents given must outlive every emitter made from it.
#pragma once

#include "base/ui_events.h"

#include <cstdint>
#include <functional>

namespace trovalen::desktop {

// `sound_preview_ended`: a bare number, the audio player's id of the preview that ended.
std::function<void(std::uint64_t)> sound_preview_ended_emitter(UiEvents& ui);

}  // namespace trovalen::desktop
