#include "base/text.h"
#include "platform/processes.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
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

// The command line and working folder of a process, when the system lets them be read.
void read_details(const fs::path& folder, ProcessInfo& info) {
  std::ifstream cmdline(folder / "cmdline", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  // Arguments end with a NUL each; the last one may lack it.
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    info.args.push_back(utf8_lossy(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  std::error_code ec;
  fs::path cwd = fs::read_symlink(folder / "cwd", ec);
  if (!ec && !cwd.empty()) info.cwd = fs::path(utf8_lossy(cwd.string()));
}

// One process from its /proc folder; nothing when it has gone.
std::optional<ProcessInfo> read_process(std::uint32_t pid,
                                        const std::function<bool(std::string_view)>* with_details = nullptr) {
  const fs::path folder = fs::path("/proc") / std::to_string(pid);
  ProcessInfo info;
  info.pid = pid;
  // The executable can be read only for the user's own processes.
  std::error_code ec;
  fs::path exe = fs::read_symlink(folder / "exe", ec);
  if (!ec && !exe.empty()) {
    // A program replaced on disk while it runs (an update) still is that program.
    std::string text = exe.string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (text.ends_with(kDeleted)) exe = text.substr(0, text.size() - kDeleted.size());
    info.name = exe.filename().string();
    info.exe_path = std::move(exe);
  } else {
    // The kernel's short name (at most 15 bytes).
    std::ifstream comm(folder / "comm");
    if (!comm || !std::getline(comm, info.name)) return std::nullopt;
  }
  if (is_java_process_name(info.name) || (with_details && (*with_details)(info.name))) read_details(folder, info);
  return info;
}

}  // namespace

std::expected<std::vector<ProcessInfo>, PlatformError> list_processes() { return list_processes_with_details({}); }

std::expected<std::vector<ProcessInfo>, PlatformError> list_processes_with_details(
    const std::function<bool(std::string_view name)>& with_details) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) {
    return std::unexpected(PlatformError{PlatformErrorKind::system, std::generic_category().message(errno)});
  }
  std::vector<ProcessInfo> processes;
  while (const dirent* entry = ::readdir(proc)) {
    const auto pid = parse_pid(entry->d_name);
    if (!pid) continue;
    if (auto info = read_process(*pid, with_details ? &with_details : nullptr)) processes.push_back(std::move(*info));
  }
  ::closedir(proc);
  return processes;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::optional<std::string> process_executable_name(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  auto info = read_process(pid);
  if (!info) return std::nullopt;
  std::string name = utf8_lossy(info->name);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace trovalen::platform
