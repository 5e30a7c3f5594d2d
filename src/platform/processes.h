// The running processes of the system. Windows provides them through its process snapshot
// (process id and executable path); Linux through /proc.
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::platform {

// One running process.
struct ProcessInfo {
  std::uint32_t pid = 0;
  std::string name;                               // the executable's file name
  std::optional<std::filesystem::path> exe_path;  // nothing when the system does not tell it
  // The command line split into arguments (the program's own name first) and the working
  // folder, UTF-8 as `name`. Read for Java processes, which a game server runs under a name
  // that says nothing of the server (its folder is told by these two), and for those the caller of
  // list_processes_with_details picks. Empty / nothing otherwise, or when the system does not tell them
  // (another user's process).
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
};

// Whether a process name is that of a Java runtime ("java", "javaw", with or without ".exe",
// any case).
[[nodiscard]] bool is_java_process_name(std::string_view name);

// The comparable form of a path: "/" becomes "", lower case (full Unicode), no leading "\\?\",
// no trailing "\".
[[nodiscard]] std::string normalize_process_path(const std::filesystem::path& path);

// Every running process, or why the list cannot be had.
[[nodiscard]] std::expected<std::vector<ProcessInfo>, PlatformError> list_processes();
// The same, with the command line and working folder read also for the processes whose name
// `with_details` picks (a program whose arguments tell what it serves).
[[nodiscard]] std::expected<std::vector<ProcessInfo>, PlatformError> list_processes_with_details(
    const std::function<bool(std::string_view name)>& with_details);

// The executable file name of one process (UTF-8, each invalid sequence becoming U+FFFD): the
// file name of its executable, or the system's short name of the process when the executable
// cannot be read (another user's process); nothing when no such process runs. Reads only that
// process.
[[nodiscard]] std::optional<std::string> process_executable_name(std::uint32_t pid);

// Whether two program names name the same program, however a process list, the window in front or
// the streamer wrote them: their file names (what follows the last "/" or "\"), trimmed, compared
// ignoring ASCII letter case and one trailing ".exe", which programs carry on Windows and not on
// Linux ("MonJeu.exe" is the program "MonJeu", "xterm" the program "XTERM.EXE"). An empty name
// names no program.
[[nodiscard]] bool same_program_name(std::string_view a, std::string_view b);

// This program's own process id.
[[nodiscard]] std::uint32_t current_process_id();

// Whether a process runs a program from inside `folder`: its executable path equals the folder
// or lies below it. Paths are compared as text after "/" becomes "\", lower-casing, and removal
// of a leading "\\?\" and of trailing "\". A folder that normalises to nothing matches nothing.
[[nodiscard]] bool folder_in_use(const std::filesystem::path& folder, std::span<const ProcessInfo> processes);

// The same over the current process list; false when the list cannot be had.
[[nodiscard]] bool folder_in_use(const std::filesystem::path& folder);

}  // namespace trovalen::platform

namespace trovalen::platform {

// The process that listens for TCP connections on `port` of this computer (on 127.0.0.1 or every
// address, IPv4 or IPv6); nothing when none listens there or the system does not tell whose
// listener it is (another user's process). Reads the system's socket tables (blocking).
[[nodiscard]] std::optional<std::uint32_t> tcp_listener_process(std::uint16_t port);

}  // namespace trovalen::platform
