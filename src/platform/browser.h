// Opening an address in the user's default browser. Windows provides the shell's "open" verb;
// Linux runs xdg-open.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace trovalen::platform {

// Starts the browser on an address; on failure, the number that tells why (a system error
// number or the opener's exit code).
using BrowserLauncher = std::function<std::expected<void, int>(const std::string& address)>;

// How long xdg-open may take to report a failure before it is taken as having handed the address on.
inline constexpr std::chrono::milliseconds kOpenerExitWait{2000};

// Opens an http:// or https:// address (scheme compared case-sensitively); any other address
// fails with "Adresse refusée." and nothing is started. A launcher failure gives
// "Impossible d'ouvrir le navigateur (code N).".
[[nodiscard]] std::expected<void, std::string> open_in_browser(std::string_view address,
                                                               const BrowserLauncher& launcher);

// The same with the system's launcher (launch_xdg_open).
[[nodiscard]] std::expected<void, std::string> open_in_browser(std::string_view address);

// Runs "xdg-open <address>" as a child process, without a shell, in its own session, and waits
// at most `exit_wait` for it to end: a non-zero exit within that time is its failure code; later
// it is reaped in the background. A program that cannot be started gives the system error number.
[[nodiscard]] std::expected<void, int> launch_xdg_open(const std::string& address,
                                                       std::chrono::milliseconds exit_wait = kOpenerExitWait);

}  // namespace trovalen::platform
