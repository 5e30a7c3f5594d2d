// Decisions the shell takes from its surroundings before Qt starts: the start mode, the window
// system to use when there is no display, the embedded browser's sandbox under root, and the
// address of the single-instance channel.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::shell {

// Whether one argument (after the program name) is exactly "--minimized".
[[nodiscard]] bool has_minimized_switch(const std::vector<std::string>& args);

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// What to do about the window system: with neither DISPLAY nor WAYLAND_DISPLAY set, the
// offscreen platform (unless another platform without a display was chosen already).
struct DisplayPlan {
  bool headless = false;       // no display to show windows on
  bool use_offscreen = false;  // set QT_QPA_PLATFORM=offscreen
};
[[nodiscard]] DisplayPlan plan_display(const EnvLookup& env);

// The embedded browser refuses to start its sandbox as root; it is turned off then only.
[[nodiscard]] bool sandbox_must_be_disabled(unsigned effective_uid, const EnvLookup& env);

// The single-instance channel: one per user session, whatever the data folder, in the user's
// private runtime folder when there is one (else a name in the system's temporary folder, with
// the user id).
[[nodiscard]] std::string instance_channel_name(unsigned uid, const EnvLookup& env);

// The process environment.
[[nodiscard]] EnvLookup system_env();

}  // namespace trovalen::shell
