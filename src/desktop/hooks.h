// Small hooks that the state builder creates at start-up and hands to subsystems that do not
// know each other: the warning sink of the audio thread and the overlay state, and the
// live-activity question of the long downloads and installs.
#pragma once

#include "live_records/zeza_status.h"

#include <functional>
#include <memory>
#include <string_view>

namespace trovalen {
class UiEvents;
}

namespace trovalen::desktop {

// Pushes `zeza_warning` {message} with the text; the UiEvents must outlive the hook.
std::function<void(std::string_view)> warning_sink(UiEvents& ui);

// Whether a ZEZA is under way: connecting, connected or reconnecting. Idle is not, and neither
// is waiting for an account whose ZEZA has not started.
bool zeza_is_active(const ZezaStatus& status);

// The same question over the live status, copied under its lock at each call.
std::function<bool()> zeza_is_active_hook(std::shared_ptr<const ZezaStatusSlot> status);

}  // namespace trovalen::desktop
