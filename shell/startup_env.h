// Decisions the shell takes from its surroundings before Qt starts: the start mode, the window
// system to use when there is no display, the embedded browser's sandbox under root, and the
// address of the single-instance channel.
#pragma once

#include <cstddef>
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

// The single-instance channel: one per user session, whatever the data folder. It is the socket
// `trovalen-zeza.sock` of a folder no other account can write to: the user's private runtime
// folder (XDG_RUNTIME_DIR) when it is fit for it, else a folder of the user's own in the
// temporary folder, `trovalen-zeza-<uid>`, which the start makes (0700) or checks before it
// claims the channel.
struct InstanceChannel {
  std::string folder;
  std::string socket;  // in `folder`
  // The folder is the one in the temporary folder: made and checked by the start.
  bool own_folder = false;
  // Why the runtime folder that XDG_RUNTIME_DIR names was not taken, in French, for the log
  // (empty when it was taken, or when the variable is not set).
  std::string runtime_unfit;
};
[[nodiscard]] InstanceChannel instance_channel(unsigned uid, const EnvLookup& env);

// Why `folder` cannot be the private runtime folder of the user `uid`, in French: not an absolute
// path, missing, not a folder, another account's, writable by other accounts, closed to the user
// in writing, or too long a path for the channel's socket. Nothing when it is fit.
[[nodiscard]] std::optional<std::string> runtime_folder_unfit(const std::string& folder, unsigned uid);

// The longest socket path the channel can have: a socket's 107 bytes and their closing NUL, less
// the byte the local server keeps for itself.
inline constexpr std::size_t kChannelPathMax = 106;

// The account `uid` as the streamer knows it: « name », or its number when it has no name.
[[nodiscard]] std::string account_name(unsigned uid);

// The process environment.
[[nodiscard]] EnvLookup system_env();

}  // namespace trovalen::shell
