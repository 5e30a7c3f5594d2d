#include "platform/processes.h"

#include <dirent.h>
#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;

std::optional<std::uint32_t> parse_pid(std::string_view text) {
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return pid;
}

}  // namespace

std::expected<std::vector<ProcessInfo>, PlatformError> list_processes() {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) {
    return std::unexpected(PlatformError{PlatformErrorKind::system, std::generic_category().message(errno)});
  }
  std::vector<ProcessInfo> processes;
  while (const dirent* entry = ::readdir(proc)) {
    const auto pid = parse_pid(entry->d_name);
    if (!pid) continue;
    const fs::path folder = fs::path("/proc") / entry->d_name;
    ProcessInfo info;
    info.pid = *pid;
    // The executable can be read only for the user's own processes.
    std::error_code ec;
    fs::path exe = fs::read_symlink(folder / "exe", ec);
    if (!ec && !exe.empty()) {
      info.name = exe.filename().string();
      info.exe_path = std::move(exe);
    } else {
      // The kernel's short name (at most 15 bytes); a process that has already gone is left out.
      std::ifstream comm(folder / "comm");
      if (!comm || !std::getline(comm, info.name)) continue;
    }
    processes.push_back(std::move(info));
  }
  ::closedir(proc);
  return processes;
}

}  // namespace trovalen::platform
