// Whether TIK360 runs on this computer, and on which debugging port: its processes by their
// names, the port read from their command lines.
#pragma once

#include "platform/processes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::tik360 {

// "tik360", "tik360.exe", "tik360-dashboard", "tik360-dashboard.exe" (ASCII case aside).
[[nodiscard]] bool is_tik360_process_name(std::string_view name);

// The first debugging port other than 0 of a command line ("--remote-debugging-port <n>" or
// "--remote-debugging-port=<n>", quotes and blanks around the number allowed).
[[nodiscard]] std::optional<std::uint16_t> debugging_port_of(std::span<const std::string> args);

struct RunningTik360 {
  bool running = false;
  std::optional<std::uint16_t> port;  // the first port found
  std::vector<std::uint32_t> pids;    // every TIK360 process, in the list's order
};

// What a process list says of TIK360.
[[nodiscard]] RunningTik360 scan_tik360_processes(const std::vector<platform::ProcessInfo>& processes);

// The running processes, their command lines read for TIK360's (blocking).
[[nodiscard]] RunningTik360 scan_tik360_processes();

}  // namespace trovalen::tik360
