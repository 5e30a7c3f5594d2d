#include "platform/browser.h"
#include "platform/spawn_attributes_linux.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

extern char** environ;

namespace trovalen::platform {
namespace {

// The exit code of a child, once it has ended.
struct ChildExit {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<int> code;
};

int wait_for_exit(pid_t pid) {
  int status = 0;
  pid_t reaped = -1;
  do {
    reaped = ::waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped < 0) return 0;  // reaped elsewhere: nothing more is known
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

// Starts `argv` (searched on PATH) with stdin from /dev/null, no inherited descriptors beyond the
// standard ones, default signal handling, in a new session; the child's id or the error number.
std::expected<pid_t, int> spawn_detached(char* const argv[]) {
  posix_spawn_file_actions_t actions;
  if (int error = ::posix_spawn_file_actions_init(&actions); error != 0) return std::unexpected(error);
  const SpawnAttributes attributes({SIGPIPE, SIGCHLD}, SpawnSession::new_session);
  int error = attributes.error();
  if (error == 0) error = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = -1;
  if (error == 0) error = ::posix_spawnp(&pid, argv[0], &actions, attributes.get(), argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(error);
  return pid;
}

}  // namespace

std::expected<void, int> launch_xdg_open(const std::string& address, std::chrono::milliseconds exit_wait) {
  std::string program = "xdg-open";
  std::string argument = address;
  char* const argv[] = {program.data(), argument.data(), nullptr};
  const auto pid = spawn_detached(argv);
  if (!pid) return std::unexpected(pid.error());

  // A reaper thread collects the exit code; the caller waits for it only briefly, since some
  // openers stay in the foreground for as long as the browser they started.
  auto child = std::make_shared<ChildExit>();
  try {
    std::thread([child, child_pid = *pid] {
      const int code = wait_for_exit(child_pid);
      std::lock_guard lock(child->mutex);
      child->code = code;
      child->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    const int code = wait_for_exit(*pid);  // no thread to spare: wait here instead
    if (code != 0) return std::unexpected(code);
    return {};
  }
  std::unique_lock lock(child->mutex);
  if (child->ended.wait_for(lock, exit_wait, [&child] { return child->code.has_value(); }) && *child->code != 0) {
    return std::unexpected(*child->code);
  }
  return {};
}

}  // namespace trovalen::platform
