#include "base/text.h"
#include "platform/processes.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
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

namespace {

// The inodes of the listening sockets on `port` in one of /proc/net/tcp, /proc/net/tcp6: each
// line holds "local_address" as hex address ":" hex port, the state ("0A" is listening) and the
// socket's inode.
void listening_inodes(const char* table, std::uint16_t port, std::vector<std::string>& inodes) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::vector<std::string_view> fields;
    std::string_view rest(line);
    while (!rest.empty()) {
      const auto start = rest.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      const auto end = rest.find(' ');
      fields.push_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (fields.size() < 10 || fields[3] != "0A") continue;
    const auto colon = fields[1].rfind(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view hex = fields[1].substr(colon + 1);
    std::uint32_t local_port = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), local_port, 16);
    if (error != std::errc() || end != hex.data() + hex.size() || local_port != port) continue;
    if (fields[9] != "0") inodes.emplace_back(fields[9]);
  }
}

}  // namespace

std::optional<std::uint32_t> tcp_listener_process(std::uint16_t port) {
  std::vector<std::string> inodes;
  listening_inodes("/proc/net/tcp", port, inodes);
  listening_inodes("/proc/net/tcp6", port, inodes);
  if (inodes.empty()) return std::nullopt;
  std::vector<std::string> links;
  for (const std::string& inode : inodes) links.push_back("socket:[" + inode + "]");
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::optional<std::uint32_t> owner;
  while (!owner) {
    const dirent* entry = ::readdir(proc);
    if (entry == nullptr) break;
    const auto pid = parse_pid(entry->d_name);
    if (!pid) continue;
    std::error_code error;
    const std::filesystem::path fds = std::filesystem::path("/proc") / entry->d_name / "fd";
    for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
      std::error_code read_error;
      const auto target = std::filesystem::read_symlink(it->path(), read_error);
      if (read_error) continue;
      if (std::find(links.begin(), links.end(), target.native()) != links.end()) {
        owner = *pid;
        break;
      }
    }
  }
  ::closedir(proc);
  return owner;
}

}  // namespace trovalen::platform
