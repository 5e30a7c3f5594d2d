#include "fakes/small_file_system.h"

#include "fakes/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace trovalen::testing {
namespace {

namespace fs = std::filesystem;

std::string failed(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

bool write_proc_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A user namespace where this process keeps its own ids (so that access rights still bind it)
// and may mount.
std::optional<std::string> enter_user_namespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER) != 0) return failed("user namespace refused");
  if (!write_proc_file("/proc/self/setgroups", "deny") ||
      !write_proc_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !write_proc_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
    return failed("user namespace's ids refused");
  }
  return std::nullopt;
}

// Marks the start of the message that says no file system could be made.
constexpr char kRefused = '\x01';

}  // namespace

std::optional<std::string> enter_small_file_system(const fs::path& where, std::uintmax_t size_bytes) {
  if (::geteuid() != 0) {
    if (auto refused = enter_user_namespace()) return refused;
  }
  if (::unshare(CLONE_NEWNS) != 0) return failed("mount namespace refused");
  // What is mounted from here on stays in this namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("private mounts refused");
  const std::string options = "size=" + std::to_string(size_bytes) + ",mode=0755";
  if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return failed("tmpfs mount refused");
  }
  return std::nullopt;
}

std::optional<std::string> make_read_only(const fs::path& where) {
  if (::mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
    return failed("read-only remount refused");
  }
  return std::nullopt;
}

void fill_up(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // Pages while they fit, then single bytes: a file system that keeps a part of a page takes it.
  static const std::array<char, 4096> zeros{};
  for (std::size_t piece : {zeros.size(), std::size_t{1}}) {
    while (::write(fd, zeros.data(), piece) > 0) {
    }
  }
  ::close(fd);
}

std::expected<std::string, std::string> run_on_small_file_system(const fs::path& where, std::uintmax_t size_bytes,
                                                                 const std::function<std::string()>& body) {
  std::array<int, 2> pipe_ends{};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return std::unexpected(failed("pipe"));
  const pid_t pid = fork_ending_with_the_test();
  if (pid == 0) {
    ::close(pipe_ends[0]);
    std::string said;
    if (auto refused = enter_small_file_system(where, size_bytes)) {
      said = kRefused + *refused;
    } else {
      said = body();
    }
    std::string_view left = said;
    while (!left.empty()) {
      const ssize_t written = ::write(pipe_ends[1], left.data(), left.size());
      if (written <= 0) break;
      left.remove_prefix(static_cast<std::size_t>(written));
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  if (pid < 0) {
    ::close(pipe_ends[0]);
    return std::unexpected(failed("fork"));
  }
  ChildGroupGuard guard(pid);
  std::string said;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(pipe_ends[0], buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    said.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  guard.reaped();
  if (!said.empty() && said.front() == kRefused) return std::unexpected(said.substr(1));
  // A body that crashed gives what it said so far and how it ended, which no check expects.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    said += "\n(ended with wait status " + std::to_string(status) + ")";
  return said;
}

}  // namespace trovalen::testing
